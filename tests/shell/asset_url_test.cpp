/*
 * Checks parse_asset_url against two tables of asset URLs. Each accepted URL must give the decoded
 * file path and the form it asks for, and each refused one must give the expected AssetUrlError.
 * Only a query equal to "card" picks the card form, and a fragment after it does not matter. Any
 * other query, a fragment alone, or an escaped "?" or "#" inside the path leaves the file form.
 */
#include "shell/asset_url.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrek {
namespace {

TEST(AssetUrl, FormAndPath) {
  struct Case {
    const char* url;
    const char* path;
    AssetForm form;
  };
  // %3F decodes to "?" and %23 to "#", so in the last case the path holds both, while the real
  // query after them still picks the card form.
  const Case cases[] = {
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg", "/home/me/a.jpg", AssetForm::file},
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg?card", "/home/me/a.jpg", AssetForm::card},
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg?card#x", "/home/me/a.jpg", AssetForm::card},
      // Other queries ask for the file itself, as before the card form existed.
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg?", "/home/me/a.jpg", AssetForm::file},
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg?cards", "/home/me/a.jpg", AssetForm::file},
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg?card&w=9", "/home/me/a.jpg", AssetForm::file},
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg?CARD", "/home/me/a.jpg", AssetForm::file},
      {"asset://localhost/%2Fhome%2Fme%2Fa.jpg#card", "/home/me/a.jpg", AssetForm::file},
      // An escaped "?" is part of the file's name, not a query.
      {"asset://localhost/%2Fhome%2Fme%2Fa%3Fcard", "/home/me/a?card", AssetForm::file},
      {"asset://localhost/%2Fhome%2Fme%2Fa%3Fcard?card", "/home/me/a?card", AssetForm::card},
      {"asset://localhost/%2Fhome%2Fme%2F%3F.jpg%23card?card", "/home/me/?.jpg#card", AssetForm::card},
  };
  for (const Case& c : cases) {
    auto r = parse_asset_url(c.url);
    // ASSERT ends the test at the first URL that fails to parse, because r would then hold no
    // value to read.
    ASSERT_TRUE(r) << c.url;
    EXPECT_EQ(r->path, c.path) << c.url;
    EXPECT_EQ(r->form, c.form) << c.url;
  }
}

TEST(AssetUrl, Refusals) {
  struct Case {
    const char* url;
    AssetUrlError error;
  };
  // The host is matched whole, so "localhostx" is foreign rather than a longer localhost.
  // "home%2Fa.jpg" lacks the leading escaped slash, "%2" is an escape cut short, and a ".." step
  // is refused even though it stays textually under /home.
  const Case cases[] = {
      {"app://localhost/%2Fhome%2Fa.jpg?card", AssetUrlError::foreign},
      {"asset://localhostx/%2Fhome%2Fa.jpg?card", AssetUrlError::foreign},
      {"asset://other/%2Fhome%2Fa.jpg", AssetUrlError::foreign},
      {"asset://localhost/home%2Fa.jpg?card", AssetUrlError::bad_path},
      {"asset://localhost/%2Fhome%2F..%2Fetc%2Fpasswd?card", AssetUrlError::bad_path},
      {"asset://localhost/%2Fhome%2Fa%2?card", AssetUrlError::bad_path},
      {"asset://localhost/?card", AssetUrlError::bad_path},
  };
  for (const Case& c : cases) {
    auto r = parse_asset_url(c.url);
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error(), c.error) << c.url;
  }
}

}  // namespace
}  // namespace tavrek
