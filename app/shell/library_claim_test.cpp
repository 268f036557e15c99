// The library claim on the real disk: the five outcomes, what is moved, stamped or left
// alone, and that nothing is ever deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/clock.h"
#include "app/fs/disk_file_system.h"
#include "app/fs/temp_dir_for_tests.h"
#include "app/shell/library_claim.h"

namespace tessaron::shell {
namespace {

namespace stdfs = std::filesystem;

// A library folder as found on disk: its manifest text (nullopt: no manifest file) and
// one page file, so a move can be told from a fresh folder.
struct Folder {
  // Manifest text to write verbatim; nullopt writes no manifest.json at all, and any text, even
  // text that is not JSON, lands as given.
  std::optional<std::string> manifest;
};

// Always writes pages/p1.json with a fixed body, so the assertions can tell a moved or kept folder
// by that file; manifest.json is written only when the folder has one.
void makeLibrary(const std::string& path, const Folder& folder) {
  stdfs::create_directories(path + "/pages");
  std::ofstream(path + "/pages/p1.json") << R"({"id":"p1"})";
  if (folder.manifest) std::ofstream(path + "/manifest.json") << *folder.manifest;
}

// Reads the whole file into one string, byte for byte, so the exact formatting of a stamped
// manifest can be compared.
std::string read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Table-driven: each case builds its own folders, runs one claim and checks the outcome text,
// where the page file ended up, whether the legacy folder remains, the quarantine folder, the
// owner stamp and the hooks.
TEST(LibraryClaim, Outcomes) {
  // The three manifests differ only in userId; "" is the owner-less form, which the claim stamps
  // with the requesting user.
  const char* mine = R"({"schemaVersion":2,"libraryId":"L","userId":"user-1","pageCount":1})";
  const char* theirs = R"({"schemaVersion":2,"libraryId":"L","userId":"user-2","pageCount":1})";
  const char* nobody = R"({"schemaVersion":2,"libraryId":"L","userId":"","pageCount":1})";
  struct Case {
    const char* name;
    std::optional<Folder> account, legacy;
    const char* outcome;
    bool accountHasPage;      // the account folder holds the page file afterwards
    bool legacyStays;         // the legacy folder is still there afterwards
    bool quarantined;         // a "<accountLib>.corrupt-<ms>" folder holds the page
    std::optional<std::string> stampedOwner;  // userId in the account manifest afterwards
    // True when both hooks ran, settings before keychain; only the two claimed-* outcomes expect
    // them.
    bool hooksRan;
  } cases[] = {
      {"account folder is mine", Folder{mine}, std::nullopt, "existing", true, false, false, "user-1", false},
      {"account folder owner-less", Folder{nobody}, std::nullopt, "existing", true, false, false, "", false},
      {"account folder without manifest", Folder{std::nullopt}, std::nullopt, "existing", true, false, false, std::nullopt, false},
      {"account folder unparsable", Folder{"{not json"}, Folder{mine}, "existing", true, true, false, std::nullopt, false},
      {"account folder of another user", Folder{theirs}, std::nullopt, "corrupt-quarantined", false, false, true, std::nullopt, false},
      {"legacy library is mine", std::nullopt, Folder{mine}, "claimed-matched", true, false, false, "user-1", true},
      {"legacy library owner-less", std::nullopt, Folder{nobody}, "claimed-ownerless", true, false, false, "user-1", true},
      {"legacy library of another user", std::nullopt, Folder{theirs}, "created-fresh", false, true, false, std::nullopt, false},
      {"nothing on disk", std::nullopt, std::nullopt, "created-fresh", false, false, false, std::nullopt, false},
  };
  // Each case gets a fresh temporary root, so no folder from an earlier case can change the
  // outcome.
  for (const auto& c : cases) {
    const fs::testing::TempDir temp("tessaron-claim");
    const std::string root = temp.path().string();
    // The account library sits at accounts/<user>/library under the root and the legacy one at
    // root/library; the request below passes both paths.
    const std::string accountLib = root + "/accounts/user-1/library";
    const std::string legacyLib = root + "/library";
    if (c.account) makeLibrary(accountLib, *c.account);
    if (c.legacy) makeLibrary(legacyLib, *c.legacy);
    fs::DiskFileSystem files;
    core::ManualClock clock(1772323200123);
    std::vector<std::string> hooks;
    // The two hook callbacks only record their names, so the order in which the claim calls them
    // shows up in `hooks`.
    const ClaimRequest request{"user-1", accountLib, legacyLib, files,
                               {[&] { hooks.push_back("settings"); }, [&] { hooks.push_back("keychain"); }}, clock};

    EXPECT_EQ(claimLibrary(request), c.outcome) << c.name;
    EXPECT_EQ(stdfs::exists(accountLib + "/pages/p1.json"), c.accountHasPage) << c.name;
    EXPECT_EQ(stdfs::exists(legacyLib), c.legacyStays) << c.name;
    EXPECT_EQ(stdfs::exists(accountLib + ".corrupt-1772323200123/pages/p1.json"), c.quarantined) << c.name;
    // Only cases with an expected owner parse the manifest; the libraryId check shows the claim
    // adds or replaces userId and keeps every other field.
    if (c.stampedOwner) {
      const Json manifest = Json::parse(read(accountLib + "/manifest.json"));
      EXPECT_EQ(manifest["userId"], *c.stampedOwner) << c.name;
      EXPECT_EQ(manifest["libraryId"], "L") << c.name << ": the rest of the manifest is kept";
    }
    const std::vector<std::string> expectedHooks =
        c.hooksRan ? std::vector<std::string>{"settings", "keychain"} : std::vector<std::string>{};
    EXPECT_EQ(hooks, expectedHooks) << c.name;
  }
}

// Claiming an owner-less legacy manifest rewrites it as JSON indented by two spaces, keeps the
// existing key order, appends userId last and adds no trailing newline; the request passes no
// hooks.
TEST(LibraryClaim, AStampedManifestIsTwoSpaceJson) {
  const fs::testing::TempDir temp("tessaron-claim");
  const std::string root = temp.path().string();
  makeLibrary(root + "/library", Folder{R"({"schemaVersion":2,"libraryId":"L"})"});
  fs::DiskFileSystem files;
  core::ManualClock clock(0);
  const ClaimRequest request{"u", root + "/accounts/u/library", root + "/library", files, {}, clock};
  EXPECT_EQ(claimLibrary(request), "claimed-ownerless");
  EXPECT_EQ(read(root + "/accounts/u/library/manifest.json"),
            "{\n  \"schemaVersion\": 2,\n  \"libraryId\": \"L\",\n  \"userId\": \"u\"\n}");
}

}  // namespace
}  // namespace tessaron::shell
