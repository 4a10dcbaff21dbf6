#include "lib/run.h"

int main(int argc, char** argv) {
  tavrek::run(argc, argv);
  return 0;
}
