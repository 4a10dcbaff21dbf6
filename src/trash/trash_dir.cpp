#include "trash/trash_dir.h"

#include <charconv>
#include <chrono>

namespace tavrek {

std::expected<std::filesystem::path, std::string> trash_dir(const AppFolders& folders) {
  if (!folders.roaming) return std::unexpected(std::string("unknown path"));
  return *folders.roaming / "trash";
}

std::int64_t system_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t batch_when(std::string_view id) {
  std::string_view digits = id;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  // GCC 12 at -O3 sees a bogus overlap in std::string when a one-character literal is put in front of a
  // string (GCC bug 105329): the literal and the new string never share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  // Parsed with its sign so that the most negative value is still in range.
  const std::string text = (negative ? "-" : "") + std::string(digits);
#pragma GCC diagnostic pop
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc{} ? v : 0;
}

bool is_plain_batch_id(std::string_view id) {
  if (id.empty()) return false;
  if (id.find_first_of("/\\:") != std::string_view::npos) return false;
  if (id.find("..") != std::string_view::npos) return false;
  return id.back() != '.' && id.back() != ' ';
}

}  // namespace tavrek
