/*
 * Runs FreeStandingRun on packaged players, plain ZIP archives and show files. It checks what the
 * run hands to the host, what the per-run work folder holds meanwhile, and that the folder is gone
 * afterwards. RecordingHost is the ShowHost the run calls into: it keeps the show path, the
 * extractor and a listing of the show's folder taken at that moment, and an optional hook lets a
 * test act while the run is still playing. The PackageRunTest fixture wraps test ZIPs with
 * test::MakePackagedFile, runs each in a private temp folder, and keeps the work folder and last
 * status for checks after Run returns. Further tests cover ArchiveExtractor's name, link and size
 * rules, removal of folders left by dead runs, and packing a player with WritePackagedPlayer.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/paths.h"
#include <zip.h>

#include "startup/archive_extractor.h"
#include "startup/attached_package.h"
#include "startup/free_standing_run.h"
#include "startup/work_folder.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace vistrola {
namespace {

namespace fs = std::filesystem;
using Members = std::vector<std::pair<std::string, std::string>>;

// This process's run folder for a package stem ("Holiday~s").
std::string OwnRunFolder(const std::string &temp, const std::string &stem) {
  // Joins temp, stem, a dot and this process's pid with a trailing slash: temp "/tmp/t/", stem
  // "Holiday~s" and pid 4321 give "/tmp/t/Holiday~s.4321/".
  return temp + stem + "." + std::to_string(::getpid()) + "/";
}

// Lists names directly inside dir without recursing; through the error_code, a missing folder
// yields an empty set instead of throwing.
std::set<std::string> FilesIn(const std::string &dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto &e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

// Records what the run handed over, and what the work folder held then.
class RecordingHost : public ShowHost {
 public:
  // The listing is taken before the hook runs, so files the hook adds or removes are not in it.
  void Play(const std::string &showFile, ArchiveExtractor *ex) override {
    played = showFile;
    extractor = ex;
    filesDuringPlay = FilesIn(FolderPart(showFile));
    if (duringPlay) duringPlay(showFile);
  }
  // Records the same listing but never calls the hook.
  void Preview(const std::string &showFile) override {
    previewed = showFile;
    filesDuringPlay = FilesIn(FolderPart(showFile));
  }
  std::string played, previewed;
  // Stays null when the run passes no extractor, as for a show file played in place.
  ArchiveExtractor *extractor = nullptr;
  std::set<std::string> filesDuringPlay;
  // Optional hook run inside Play while the run is still live, given the show path.
  std::function<void(const std::string &)> duringPlay;
};

class PackageRunTest : public testing::Test {
 protected:
  std::string MakeArchive(const Members &members) {
    std::string zipPath = dir.path() + "in.zip";
    test::WriteZip(zipPath, members);
    return test::ReadFileBytes(zipPath);
  }
  // The default name gives the stem Holiday, which, with the ~s or ~p mark, appears in the run
  // folder names the tests expect.
  std::string WritePackaged(const std::string &bytes, const std::string &name = "Holiday.scr") {
    std::string p = dir.path() + name;
    test::WriteFileBytes(p, bytes);
    return p;
  }
  // Each call builds a fresh FreeStandingRun on the fixture's messages and host, so messages build
  // up across calls within one test unless a test resets them.
  RunResult RunOn(const std::string &package, bool preview = false,
                  PackageKind kind = PackageKind::Executable) {
    RunOptions o;
    o.packagePath = package;
    o.kind = kind;
    o.preview = preview;
    o.tempFolder = temp.path();
    FreeStandingRun run(o, messages, host);
    RunResult r = run.Run();
    // Read after Run has returned and cleaned up, so the folder path is still known though
    // deleted, and the status is the last one set.
    workFolder = run.WorkFolder();
    status = run.Status();
    return r;
  }

  test::TempDir dir, temp;
  RecordingMessageSink messages;
  RecordingHost host;
  std::string workFolder, status;
};

// A show, a picture, a font, a member inside a folder and two more files; the full-screen run
// extracts every one but the picture.
const Members kShow = {
    {"VSTRFSS.bld", "show bytes"}, {"Pic1.JPG", "jpeg"},     {"Font.TTF", "not a real font"},
    {"music/Song.MP3", "mp3"},     {"fmod.dll", "library"},  {"click.wav", "wav"},
};

TEST_F(PackageRunTest, FullScreenRunUnpacksWhatItNeedsAndCleansUp) {
  std::string pkg = WritePackaged(test::MakePackagedFile("DLLBYTES", MakeArchive(kShow)));
  ASSERT_EQ(RunOn(pkg), RunResult::Played);
  // ~s is the full-screen mark, against ~p for the preview in the next test.
  EXPECT_EQ(workFolder, OwnRunFolder(temp.path(), "Holiday~s"));
  EXPECT_EQ(host.played, workFolder + "VSTRFSS.bld");
  ASSERT_NE(host.extractor, nullptr);
  // Pictures stay in the archive until a slide needs them; folders are flattened.
  EXPECT_EQ(host.filesDuringPlay,
            (std::set<std::string>{"UnzDLL.dll", "VSTRARC.ZIP", "VSTRFSS.bld", "Font.TTF",
                                   "Song.MP3", "fmod.dll", "click.wav"}));
  // A normal run raises no message; afterwards the folder is gone and the last status is the
  // cleanup one.
  EXPECT_TRUE(messages.entries.empty());
  EXPECT_FALSE(fs::exists(workFolder));
  EXPECT_EQ(status, "Cleaning up...");
}

TEST_F(PackageRunTest, PreviewExtractsOnlyTheShowFileIntoItsOwnFolder) {
  std::string pkg = WritePackaged(test::MakePackagedFile("", MakeArchive(kShow)));
  ASSERT_EQ(RunOn(pkg, /*preview=*/true), RunResult::Played);
  EXPECT_EQ(workFolder, OwnRunFolder(temp.path(), "Holiday~p"));
  EXPECT_EQ(host.previewed, workFolder + "VSTRFSS.bld");
  // A preview extracts only the show, beside the library file and the archive copy, even though
  // this package's library is empty.
  EXPECT_EQ(host.filesDuringPlay,
            (std::set<std::string>{"UnzDLL.dll", "VSTRARC.ZIP", "VSTRFSS.bld"}));
}

TEST_F(PackageRunTest, WithoutShowMemberTheLastMemberIsTried) {
  std::string pkg = WritePackaged(
      test::MakePackagedFile("", MakeArchive({{"a.jpg", "1"}, {"Notes.TXT", "2"}})));
  ASSERT_EQ(RunOn(pkg), RunResult::Played);
  // With no show member, the last member, Notes.TXT, is handed over whatever its type.
  EXPECT_EQ(NamePart(host.played), "Notes.TXT");
}

TEST_F(PackageRunTest, DamagedPackagesEndSilentlyAndLeaveNothingBehind) {
  std::string zip = MakeArchive(kShow);
  std::string good = test::MakePackagedFile("LIB", zip);
  // Writes v little-endian into four bytes of a copy starting at offset at: 0x80000000 at 208 sets
  // bytes 208 to 211 to 00 00 00 80.
  auto with32 = [](std::string s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xff);
    return s;
  };
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"offset equals file size", with32(good, 48, uint32_t(good.size()))},
      {"offset past the end", with32(good, 48, 0xFFFFFFF0u)},
      {"shorter than the offset field", std::string("MZ\0\0", 4)},
      {"negative library length", with32(good, 208, 0x80000000u)},
      {"library longer than the file", with32(good, 208, 0x7FFFFFFFu)},
      {"archive cut short", good.substr(0, good.size() - 10)},
      {"archive is not a ZIP", test::MakePackagedFile("LIB", std::string(300, 'x'))},
      {"no package at all", std::string(4096, '\0')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // host is reset for each case but messages is not, so the empty check also shows no earlier
    // case raised a message.
    host = RecordingHost();
    RunResult r = RunOn(WritePackaged(c.bytes));
    EXPECT_EQ(r, RunResult::PackageFailed);
    EXPECT_TRUE(host.played.empty());
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_FALSE(fs::exists(workFolder));
  }
}

// A package path that does not exist raises exactly one message, with this caption and text.
TEST_F(PackageRunTest, UnopenableProgramFileIsReported) {
  ASSERT_EQ(RunOn(dir.path() + "missing.scr"), RunResult::OpenFailed);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].caption, "Error");
  EXPECT_EQ(messages.entries[0].text, "Unable to open the program file for input.");
  EXPECT_FALSE(fs::exists(workFolder));
}

TEST_F(PackageRunTest, UnsafeMembersEndTheRunAndNothingLandsOutside) {
  for (const char *evil : {"../../escaped.ttf", "/abs/rooted.wav", "sub\\..\\..\\back.mp3",
                           "C:\\fonts\\drive.ttf"}) {
    SCOPED_TRACE(evil);
    host = RecordingHost();
    std::string pkg = WritePackaged(
        test::MakePackagedFile("", MakeArchive({{evil, "x"}, {"show.bld", "s"}})));
    // The whole run fails rather than skipping the bad member, even though show.bld follows it.
    EXPECT_EQ(RunOn(pkg), RunResult::ExtractFailed);
    EXPECT_TRUE(host.played.empty());
    EXPECT_FALSE(fs::exists(workFolder));
    // The temp folder must be empty afterwards, run folder included.
    EXPECT_EQ(FilesIn(temp.path()), std::set<std::string>{});
  }
  EXPECT_FALSE(fs::exists(dir.path() + "../escaped.ttf"));
}

TEST(ArchiveExtractorTest, NamesLinksAndSizes) {
  struct {
    const char *member;
    const char *file;
  } names[] = {{"a.jpg", "a.jpg"},         {"music/Song.MP3", "Song.MP3"}, {"x\\y.bmp", "y.bmp"},
               {"../a.jpg", ""},           {"a/../b.jpg", ""},             {"..\\b.jpg", ""},
               {"/etc/passwd", ""},        {"\\server\\x", ""},        {"C:x.jpg", ""},
               {"dir/", ""},               {".", ""},                      {"", ""}};
  // OutputName keeps only the part after the last / or \, flattening folders, and gives an empty
  // name for parent steps, rooted or drive paths, folder entries, "." and the empty name.
  for (const auto &n : names) EXPECT_EQ(ArchiveExtractor::OutputName(n.member), n.file) << n.member;

  test::TempDir dir;
  std::string zipPath = dir.path() + "a.zip";
  {
    int err = 0;
    zip_t *z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    static const char target[] = "/etc/passwd";
    zip_int64_t link = zip_file_add(z, "link.ttf", zip_source_buffer(z, target, sizeof target - 1, 0), 0);
    // The upper 16 bits of the external attributes carry the Unix mode, so S_IFLNK marks this
    // member as a symbolic link whose content is its target path.
    zip_file_set_external_attributes(z, zip_uint64_t(link), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    static std::string zeros(3 << 20, '\0');  // compresses to almost nothing
    // 3 MiB of zeros is over the 1 MiB limit set on the extractor below.
    zip_file_add(z, "bomb.wav", zip_source_buffer(z, zeros.data(), zeros.size(), 0), 0);
    zip_file_add(z, "fine.mp3", zip_source_buffer(z, "ok", 2, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  std::string out = dir.path() + "out/";
  fs::create_directory(out);
  ArchiveExtractor ex;
  ex.SetArchiveFileName(zipPath);
  ex.SetBaseDirectory(out);
  ex.SetMaxMemberSize(1 << 20);
  for (const char *spec : {"link.ttf", "bomb.wav", "fine.mp3"}) {
    SCOPED_TRACE(spec);
    // Specs are cleared before each Extract, so each member is tried alone and one refusal cannot
    // hide another's result.
    ex.ClearFileSpecs();
    ex.AddFileSpec(spec);
    int code = ex.Extract();
    if (std::string(spec) == "fine.mp3") {
      EXPECT_EQ(code, ArchiveExtractor::kOk);
    } else {
      EXPECT_EQ(code, std::string(spec) == "link.ttf" ? ArchiveExtractor::kUnsafeName
                                                      : ArchiveExtractor::kTooLarge);
    }
  }
  // Only the ordinary member is written; the refused ones leave no file.
  EXPECT_EQ(FilesIn(out), std::set<std::string>{"fine.mp3"});
}

TEST_F(PackageRunTest, ReadOnlyAndHiddenFilesAreStillDeleted) {
  std::string pkg = WritePackaged(test::MakePackagedFile("", MakeArchive(kShow)));
  // While playing, a read-only file and a dot file are added to the run folder; cleanup must
  // remove both.
  host.duringPlay = [](const std::string &show) {
    std::string f = FolderPart(show) + "locked.jpg";
    test::WriteFileBytes(f, "x");
    ::chmod(f.c_str(), 0400);
    test::WriteFileBytes(FolderPart(show) + ".hidden", "y");
  };
  ASSERT_EQ(RunOn(pkg), RunResult::Played);
  EXPECT_FALSE(fs::exists(workFolder));
}

TEST_F(PackageRunTest, LinkPlantedUnderTheRunsNameIsNeverUsed) {
  std::string pkg = WritePackaged(test::MakePackagedFile("", MakeArchive(kShow)));
  std::string victim = dir.path() + "victim/";
  fs::create_directory(victim);
  test::WriteFileBytes(victim + "keep.txt", "mine");
  // The name is predictable (it carries our pid): the run goes elsewhere.
  const std::string planted = OwnRunFolder(temp.path(), "Holiday~s");
  // The link takes the run folder's name without its trailing slash and points at victim.
  fs::create_directory_symlink(victim, planted.substr(0, planted.size() - 1));
  ASSERT_EQ(RunOn(pkg), RunResult::Played);
  // The run moves on to the same name with -2 appended.
  EXPECT_NE(host.played.find("Holiday~s." + std::to_string(::getpid()) + "-2/"), std::string::npos)
      << host.played;
  EXPECT_EQ(FilesIn(victim), std::set<std::string>{"keep.txt"});
  // The planted link itself is left in place.
  EXPECT_TRUE(fs::is_symlink(planted.substr(0, planted.size() - 1)));

  // With every variant taken, the run refuses rather than share one.
  for (int n = 2; n <= 16; ++n)
    fs::create_directory_symlink(victim, planted.substr(0, planted.size() - 1) + "-" + std::to_string(n));
  // With the base name and -2 through -16 all taken by links, the run has no folder to use and
  // ends as FolderFailed without playing.
  host = RecordingHost();
  EXPECT_EQ(RunOn(pkg), RunResult::FolderFailed);
  EXPECT_TRUE(host.played.empty());
  EXPECT_EQ(FilesIn(victim), std::set<std::string>{"keep.txt"});
}

TEST_F(PackageRunTest, RunsSideBySideKeepTheirOwnFolders) {
  // A second run starts while the first plays (a host's next cycle, a second
  // monitor); the first ends first and must leave the second's files alone.
  std::string pkg = WritePackaged(test::MakePackagedFile("", MakeArchive(kShow)));
  RunOptions o;
  o.packagePath = pkg;
  o.tempFolder = temp.path();
  RecordingHost firstHost, secondHost;
  std::string firstFolder, secondFolder;
  std::set<std::string> secondFilesAfterFirstEnded;
  // Held through a pointer so the second run's hook, set before first is built, can reach it to
  // end it.
  std::unique_ptr<FreeStandingRun> first;
  secondHost.duringPlay = [&](const std::string &showFile) {
    secondFolder = FolderPart(showFile);
    // The first run ends while the second still plays.
    first->CleanUp();
    // Listing taken right after the first run's cleanup: the second run's full set must still be
    // there.
    secondFilesAfterFirstEnded = FilesIn(secondFolder);
  };
  firstHost.duringPlay = [&](const std::string &showFile) {
    firstFolder = FolderPart(showFile);
    // The second run starts inside the first's Play with the same options and the same pid, so it
    // must choose a different folder.
    FreeStandingRun second(o, messages, secondHost);
    ASSERT_EQ(second.Run(), RunResult::Played);
  };
  first = std::make_unique<FreeStandingRun>(o, messages, firstHost);
  ASSERT_EQ(first->Run(), RunResult::Played);
  EXPECT_NE(firstFolder, secondFolder);
  EXPECT_EQ(secondFilesAfterFirstEnded,
            (std::set<std::string>{"UnzDLL.dll", "VSTRARC.ZIP", "VSTRFSS.bld", "Font.TTF",
                                   "Song.MP3", "fmod.dll", "click.wav"}));
  // Both folders are gone once both runs have returned.
  EXPECT_FALSE(fs::exists(firstFolder));
  EXPECT_FALSE(fs::exists(secondFolder));
}

TEST_F(PackageRunTest, FoldersOfDeadRunsAreRemovedAtStart) {
  auto deadPid = [] {
    // Forks a child that exits at once and is reaped, giving a pid with no process behind it.
    pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    ::waitpid(p, nullptr, 0);
    return std::to_string(p);
  };
  // This child stays alive, blocked in pause, until killed at the end.
  pid_t alive = ::fork();
  if (alive == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string dead = deadPid(), deadElsewhere = deadPid(), deadLink = deadPid();
  auto make = [&](const std::string &name) {
    fs::create_directory(temp.path() + name);
    test::WriteFileBytes(temp.path() + name + "/Pic1.JPG", "left behind");
  };
  // Same package under a dead pid, both full-screen and preview with a -2 suffix; then a living
  // pid, another package and a name without a pid.
  make("Holiday~s." + dead);
  make("Holiday~p." + dead + "-2");
  make("Holiday~s." + std::to_string(alive));
  make("Other~s." + dead);
  make("Holiday~s.notapid");
  // A run in another PID namespace sharing this temp folder: its pid means
  // nothing here, the lock it holds does.
  make("Holiday~s." + deadElsewhere);
  // An exclusive lock held on the folder marks it as in use even though its pid is dead.
  int held = ::open((temp.path() + "Holiday~s." + deadElsewhere).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  std::string victim = dir.path() + "victim/";
  fs::create_directory(victim);
  test::WriteFileBytes(victim + "keep.txt", "mine");
  // A link under a dead pid's name must be neither followed nor removed.
  fs::create_directory_symlink(victim, temp.path() + "Holiday~s." + deadLink);

  std::string pkg = WritePackaged(test::MakePackagedFile("", MakeArchive(kShow)));
  ASSERT_EQ(RunOn(pkg), RunResult::Played);
  // Only the two dead, unlocked, real folders of this package are removed; the new run's own
  // folder is already gone.
  EXPECT_EQ(FilesIn(temp.path()),
            (std::set<std::string>{"Holiday~s." + std::to_string(alive), "Other~s." + dead,
                                   "Holiday~s.notapid", "Holiday~s." + deadElsewhere,
                                   "Holiday~s." + deadLink}));
  EXPECT_EQ(FilesIn(temp.path() + "Holiday~s." + std::to_string(alive)),
            std::set<std::string>{"Pic1.JPG"});
  EXPECT_EQ(FilesIn(victim), std::set<std::string>{"keep.txt"});
  ::close(held);
  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
}

TEST_F(PackageRunTest, DamagedMemberStopsBeforeLoading) {
  std::string noise(5000, '\0');
  uint32_t x = 12345;
  // A fixed linear congruential sequence fills the member with bytes that do not compress, so an
  // offset 2000 bytes in stays inside its data.
  for (char &c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  std::string zip = MakeArchive({{"show.bld", noise}});
  // Flip a byte well inside the (incompressible) member data: the CRC check must catch it.
  zip[30 + 8 + 2000] ^= 0x55;
  std::string pkg = WritePackaged(test::MakePackagedFile("", zip));
  // Extraction fails, so the show never reaches the host.
  EXPECT_EQ(RunOn(pkg), RunResult::ExtractFailed);
  EXPECT_TRUE(host.played.empty());
  EXPECT_FALSE(fs::exists(workFolder));
}

TEST_F(PackageRunTest, ZipAndShowFileArePlayedInPlace) {
  std::string zipPath = dir.path() + "album.zip";
  test::WriteZip(zipPath, kShow);
  // The kind is taken from the file's content; a ZIP is read where it lies, so no copy of it
  // appears in the folder.
  ASSERT_EQ(RunOn(zipPath, false, SniffPackageKind(zipPath)), RunResult::Played);
  EXPECT_EQ(workFolder, OwnRunFolder(temp.path(), "album~s"));
  EXPECT_EQ(host.played, workFolder + "VSTRFSS.bld");
  EXPECT_FALSE(host.filesDuringPlay.count("VSTRARC.ZIP"));

  std::string show = dir.path() + "trip.bld";
  // The first 13 bytes of the literal; its terminating null is not written.
  test::WriteFileBytes(show, std::string("\x0cVistrola 8.4", 13));
  EXPECT_EQ(SniffPackageKind(show), PackageKind::ShowFile);
  host = RecordingHost();
  // A show file is handed over by its own path with no extractor, and it is left in place
  // afterwards.
  ASSERT_EQ(RunOn(show, false, PackageKind::ShowFile), RunResult::Played);
  EXPECT_EQ(host.played, show);
  EXPECT_EQ(host.extractor, nullptr);
  EXPECT_TRUE(fs::exists(show));
}

TEST(PackageWriterTest, PackRoundTripAndRepack) {
  test::TempDir dir;
  std::string player = dir.path() + "player";
  std::string body(1000, '\0');
  // The body starts with the ELF magic and a class byte, and the machine field at offset 18 is set
  // next; the rest stays zeros.
  body.replace(0, 5, "\x7f" "ELF\x02");
  body[18] = 62;  // x86-64
  test::WriteFileBytes(player, body);
  test::WriteZip(dir.path() + "a.zip", {{"x.bld", "one"}});
  test::WriteZip(dir.path() + "b.zip", {{"y.bld", "two"}});
  // p1 is the player with a.zip attached and an empty library.
  WritePackagedPlayer(player, "", dir.path() + "a.zip", dir.path() + "p1");
  EXPECT_TRUE(HasAttachedPackage(dir.path() + "p1"));
  EXPECT_FALSE(HasAttachedPackage(player));
  // Packing a packaged player again replaces the package rather than stacking it.
  WritePackagedPlayer(dir.path() + "p1", "", dir.path() + "b.zip", dir.path() + "p2");
  std::string out = dir.path() + "out/";
  fs::create_directory(out);
  // Unpacking p2 must yield b.zip's exact bytes under the fixed archive name.
  UnpackAttachedPackage(dir.path() + "p2", out);
  EXPECT_EQ(test::ReadFileBytes(out + kArchiveFileName),
            test::ReadFileBytes(dir.path() + "b.zip"));
  // p2 is the 1000-byte player plus a fixed 16 bytes plus b.zip, so nothing of a.zip remains.
  EXPECT_EQ(fs::file_size(dir.path() + "p2"),
            1000 + 16 + fs::file_size(dir.path() + "b.zip"));

  // Other machines read ELF flags at byte 48; neither they nor non-programs pack.
  std::string arm = body;
  // A different machine value in the same field.
  arm[18] = char(183);
  test::WriteFileBytes(dir.path() + "arm", arm);
  test::WriteFileBytes(dir.path() + "text", std::string(200, 'x'));
  for (const char *bad : {"arm", "text"})
    EXPECT_THROW(WritePackagedPlayer(dir.path() + bad, "", dir.path() + "a.zip", dir.path() + "p3"),
                 PackageError)
        << bad;
  // A refused pack leaves no output file behind.
  EXPECT_FALSE(fs::exists(dir.path() + "p3"));
}

}  // namespace
}  // namespace vistrola
