/*
 * Tests the Steam lookup from its text parsers and root order up to the full search over a
 * temporary folder tree. Lambdas in SteamEnv stand in for the registry and the environment, so no
 * Steam installation is needed. The SteamTest fixture makes its temporary folder the home folder
 * and records log lines, which lets tests compare both the path found and the message.
 */
#include "fetch/steam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fetch/fixtures.h"
#include "result/file.h"

namespace polycart::fetch {
namespace {

using testing::TempDir;

// Three entries must be dropped: the number under "233550" is not an absolute path, the SteamApps
// path already names a library folder, and "Path" fails the case-sensitive key match.
TEST(ParseLibraryVDF, TakesAbsolutePathValues) {
  const std::string vdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/me/.local/share/Steam"
		"label"		""
		"apps"
		{
			"233550"		"1234567"
		}
	}
	"1"
	{
		"path"		"/mnt/games/SteamLibrary"
	}
	"2"		"/old/format/library"
	"path"	"/mnt/x/SteamApps/common"
	"path"	"relative/library"
	"path"	"/with \"quote\" and \\\\ double\\/slash"
	"Path"	"/wrong/case/key"
}
)";
  // The four backslashes of the raw text come back as two and \/ as a plain slash, while \" keeps
  // its backslash because the parser does not undo that escape.
  EXPECT_EQ(
      parseLibraryVDF(vdf),
      (std::vector<std::string>{
          "/home/me/.local/share/Steam/steamapps", "/mnt/games/SteamLibrary/steamapps",
          "/old/format/library/steamapps", "/with \\\"quote\\\" and \\\\ double/slash/steamapps"}));
  EXPECT_TRUE(parseLibraryVDF("\"path\" \"/unterminated").empty());
  EXPECT_TRUE(parseLibraryVDF("\"path\"\"/no/space\"").empty());
}

TEST(ParseManifestInstallDir, FirstInstallDirValue) {
  EXPECT_EQ(
      parseManifestInstallDir("\"AppState\"\n{\n\t\"appid\"\t\t\"233550\"\n\t\"installdir\"\t\t"
                              "\"Another World\"\n\t\"installdir\" \"second\"\n}"),
      "Another World");
  // Inside the raw literal the two backslashes are real characters, and the parser reduces them to
  // one.
  EXPECT_EQ(parseManifestInstallDir(R"("installdir" "Games\\Another World")"),
            "Games\\Another World");
  EXPECT_EQ(parseManifestInstallDir(R"("name" "Another World")"), "");
}

TEST(ParseRegOutput, StringValues) {
  const std::string out =
      "\r\nHKEY_CURRENT_USER\\Software\\Valve\\Steam\r\n"
      "    SteamPath    REG_SZ    c:/program files (x86)/steam  \r\n\r\n";
  // The heading line ends in "Steam" but lacks "SteamPath", so it is skipped. The trailing blanks
  // and the carriage return are trimmed from the data.
  EXPECT_EQ(parseRegOutput(out, "SteamPath"), "c:\\program files (x86)\\steam");
  // The name matches in any case, and the variable inside the data is returned unexpanded.
  EXPECT_EQ(
      parseRegOutput("    InstallPath    REG_EXPAND_SZ    %ProgramFiles%\\Steam\n", "installpath"),
      "%ProgramFiles%\\Steam");
  // The name matches here, but a number type carries no path.
  EXPECT_EQ(parseRegOutput("    SteamPath    REG_DWORD    0x1\n", "SteamPath"), "");
  EXPECT_EQ(parseRegOutput("ERROR: nothing\n", "SteamPath"), "");
}

TEST(SteamRoots, WindowsOrder) {
  std::vector<std::vector<std::string>> ran;
  SteamEnv env;
  env.Windows = true;
  // argv holds reg, query, the key, /v and the value name, so index 2 selects the key and index 4
  // the value.
  env.Run = [&](const std::vector<std::string>& argv) -> std::optional<std::string> {
    ran.push_back(argv);
    if (argv[2] == "HKLM\\SOFTWARE\\Valve\\Steam" && argv[4] == "InstallPath") {
      return "    InstallPath    REG_SZ    D:\\Steam\r\n";
    }
    if (argv[2] == "HKCU\\Software\\Valve\\Steam" && argv[4] == "SteamPath") {
      return "    SteamPath    REG_SZ    c:/steam\r\n";
    }
    return std::nullopt;
  };
  env.Getenv = [](const std::string& name) {
    return name == "ProgramFiles" ? std::string("C:\\Program Files") : std::string();
  };
  // Results follow the order of the queries, not of the branches above. "ProgramFiles(x86)" reads
  // as unset and adds nothing, and the fixed path closes the list.
  EXPECT_EQ(steamRoots(env),
            (std::vector<std::string>{"c:\\steam", "D:\\Steam", "C:\\Program Files\\Steam",
                                      "C:\\Program Files (x86)\\Steam"}));
  // Three keys times two values: a hit does not cut the queries short. The assertion also guards
  // the indexing below.
  ASSERT_EQ(ran.size(), 6u);
  EXPECT_EQ(ran[0], (std::vector<std::string>{"reg", "query", "HKCU\\Software\\Valve\\Steam", "/v",
                                              "SteamPath"}));
  // Both values of a key are asked before the next key, so queries 2 and 3 belong to the second
  // key.
  EXPECT_EQ(ran[3][2], "HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam");
}

TEST(SteamRoots, HomeFolders) {
  SteamEnv env;
  std::map<std::string, std::string> vars = {{"HOME", "/h"}, {"XDG_DATA_HOME", "/x"}};
  // Looking up an absent name yields "", as Getenv promises for unset variables. Capturing by
  // reference lets vars.clear() below change what the same env reports.
  env.Getenv = [&](const std::string& name) { return vars[name]; };
  auto roots = steamRoots(env);
  ASSERT_GE(roots.size(), 4u);
  EXPECT_EQ(roots[0], "/x/Steam");
  EXPECT_EQ(roots[1], "/h/.steam/steam");
  EXPECT_NE(std::find(roots.begin(), roots.end(), "/h/.local/share/Steam"), roots.end());
  vars.clear();
  EXPECT_TRUE(steamRoots(env).empty());
}

// A Steam installation under a temporary folder.
struct SteamTest : ::testing::Test {
  TempDir tmp;
  std::vector<std::string> lines;
  Logf log = [this](const std::string& l) { lines.push_back(l); };
  SteamEnv env;

  SteamTest() {
    // Every name but HOME reads as unset, so an XDG_DATA_HOME on the host cannot lead the search
    // to a real Steam folder.
    env.Getenv = [this](const std::string& name) { return name == "HOME" ? tmp.path() : ""; };
  }
  std::string root() { return tmp / ".steam/steam"; }
  // A failed assertion in a helper is recorded but leaves only the helper; the calling test
  // carries on.
  void dir(const std::string& p) { ASSERT_TRUE(MakeDirs(tmp / p).ok()); }
  void file(const std::string& p, const std::string& text) {
    ASSERT_TRUE(MakeDirs(DirName(tmp / p)).ok());
    ASSERT_TRUE(WriteFileAtomic(tmp / p, text).ok());
  }
};

TEST_F(SteamTest, LibraryDirsEachOnce) {
  dir(".steam/steam/steamapps");
  dir("lib2/steamapps");
  std::filesystem::create_directory_symlink(tmp / "lib2", tmp / "link2");
  // The four entries are the root itself, a second library, a link to that library and a folder
  // that does not exist. Only the second adds anything to the root's own library.
  file(".steam/steam/steamapps/libraryfolders.vdf",
       "\"0\" { \"path\" \"" + root() + "\" }\n\"1\" { \"path\" \"" + (tmp / "lib2") +
           "\" }\n"
           "\"2\" { \"path\" \"" +
           (tmp / "link2") + "\" }\n\"3\" { \"path\" \"" + (tmp / "gone") + "\" }\n");
  EXPECT_EQ(libraryDirs(root()),
            (std::vector<std::string>{JoinPath(root(), "steamapps"), tmp / "lib2/steamapps"}));
  EXPECT_TRUE(libraryDirs(tmp / "nowhere").empty());
}

TEST_F(SteamTest, FoundByManifest) {
  // "AW20" matches neither title in the folder-name search, so only the manifest can lead here.
  dir(".steam/steam/steamapps/common/AW20");
  file(".steam/steam/steamapps/appmanifest_233550.acf", "\"AppState\" { \"installdir\" \"AW20\" }");
  EXPECT_EQ(FindSteamGame(log, env), root() + "/steamapps/common/AW20");
  EXPECT_EQ(lines, std::vector<std::string>{"found via app manifest: " + root() +
                                            "/steamapps/common/AW20"});
}

TEST_F(SteamTest, ManifestOfMissingFolderFallsBackToFolderNames) {
  file(".steam/steam/steamapps/appmanifest_233550.acf", "\"installdir\" \"Gone\"");
  dir(".steam/steam/steamapps/common/Out of This World 2");
  dir(".steam/steam/steamapps/common/Another World 20th Anniversary");
  dir(".steam/steam/steamapps/common/Other Game");
  file(".steam/steam/steamapps/common/another world.txt", "a file, not a folder");
  // Both titles match, and the byte-wise order of the listing puts "Another" before "Out".
  std::string want = root() + "/steamapps/common/Another World 20th Anniversary";
  EXPECT_EQ(FindSteamGame(log, env), want);
  EXPECT_EQ(lines, std::vector<std::string>{"found by folder name: " + want});
}

TEST_F(SteamTest, SecondLibraryAndNothingFound) {
  dir(".steam/steam/steamapps/common/Portal");
  EXPECT_EQ(FindSteamGame(log, env), "");
  EXPECT_TRUE(lines.empty());

  // The folder is reachable only through the VDF entry written next, and its capitals show that
  // names are compared in lower case.
  dir("games/steamapps/common/OUT OF THIS WORLD");
  file(".steam/steam/steamapps/libraryfolders.vdf",
       "\"1\" { \"path\" \"" + (tmp / "games") + "\" }");
  EXPECT_EQ(FindSteamGame(log, env), tmp / "games/steamapps/common/OUT OF THIS WORLD");
}

TEST(CanonicalDir, ResolvesOrCleans) {
  TempDir tmp;
  ASSERT_TRUE(MakeDirs(tmp / "real").ok());
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "link");
  // The expected side is resolved as well, because the temporary folder may itself lie behind a
  // link.
  EXPECT_EQ(canonicalDir(tmp / "link"), std::filesystem::canonical(tmp / "real").string());
  // Nothing exists at this path, so it is cleaned as text: "such/.." cancels out and "."
  // disappears.
  EXPECT_EQ(canonicalDir("/no/such/../place/./x"), "/no/place/x");
  EXPECT_TRUE(isDir(tmp.path()));
  EXPECT_FALSE(isDir(tmp / "none"));
}

}  // namespace
}  // namespace polycart::fetch
