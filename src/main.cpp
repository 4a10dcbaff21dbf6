/*
 * Re-executes with huge-page malloc where needed, then runs the application.
 */
#include "lib/run.h"
#include "platform/allocator_setup.h"

int main(int argc, char** argv) {
  tavrek::restart_with_huge_page_malloc(argv);
  tavrek::run(argc, argv);
  return 0;
}
