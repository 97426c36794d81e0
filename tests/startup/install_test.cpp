// `cmake --install` into a staging folder: the programs, the xscreensaver hack
// and its settings file, the desktop entry, the MIME type and the manual pages,
// each checked by the tool that reads it. The xscreensaver settings file is
// read by xscreensaver-settings itself where the test may show it the staged
// file (as root, in a mount namespace of its own); everywhere it is checked
// against the rules that program applies, and every command line it can
// produce must mean to the player what its labels say.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QXmlStreamReader>
#include <map>
#include <set>
#include <sstream>

#include "startup/run_mode.h"
#include "startup/x_display.h"

namespace vistrola {
namespace {

using namespace xtest;

// Runs the command with stderr merged into stdout, appends an echo of its exit code, then splits
// that marker off. For output "oops\nexit=2\n" the status is 2 and "oops\n" is returned. rfind
// takes the last marker, so a command that prints "exit=" itself still yields its real code. If no
// marker comes back, status is -1 and the whole output is returned.
std::string Shell(const std::string &cmd, int *status) {
  std::string out = Capture(cmd + " 2>&1; echo \"exit=$?\"");
  const size_t at = out.rfind("exit=");
  *status = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 5);
  return at == std::string::npos ? out : out.substr(0, at);
}

// Splits on runs of whitespace with no quote handling, so "a  b\tc" gives three words and a quoted
// argument containing spaces would be split; a blank string gives an empty vector.
std::vector<std::string> Words(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Each test gets a fresh fixture, so every test installs the build afresh into its own empty
// staging folder.
class InstallTest : public testing::Test {
 protected:
  void SetUp() override {
    // The build tree is taken as the parent of the folder the programs are built into.
    const std::string build = std::string(VISTROLA_BIN_DIR) + "/..";
    int status = 0;
    std::string out = Shell("cmake --install " + build + " --prefix " + stage.path(), &status);
    // A failed install stops the test here and prints the combined install output.
    ASSERT_EQ(status, 0) << out;
  }
  // Joins without adding a separator, so callers pass relative paths without a leading slash, as
  // in "bin/vistrola".
  std::string At(const std::string &relative) const { return stage.path() + relative; }

  test::TempDir stage;
};

TEST_F(InstallTest, StagedFilesAreWhereTheirReadersLook) {
  for (const char *program : {"bin/vistrola", "bin/vistrola-tool", "libexec/xscreensaver/vistrola"}) {
    SCOPED_TRACE(program);
    // X_OK checks that this user can run each staged program.
    EXPECT_EQ(::access(At(program).c_str(), X_OK), 0);
  }
  // The hack is the player itself, wherever the tree is moved.
  EXPECT_TRUE(fs::is_symlink(At("libexec/xscreensaver/vistrola")));
  // canonical resolves the link, so this holds only if the hack leads to the staged player itself.
  EXPECT_EQ(fs::canonical(At("libexec/xscreensaver/vistrola")), fs::canonical(At("bin/vistrola")));
  int status = 0;
  std::string help = Shell(At("libexec/xscreensaver/vistrola") + " --help", &status);
  EXPECT_EQ(status, 0);
  // The help text must name the variable through which the daemon's window reaches the hack.
  EXPECT_NE(help.find("XSCREENSAVER_WINDOW"), std::string::npos);
  // The comma expression runs the tool only for its exit status; its help text is discarded.
  EXPECT_EQ((Shell(At("bin/vistrola-tool") + " --help >/dev/null", &status), status), 0);

  for (const char *file : {"share/xscreensaver/config/vistrola.xml",
                           "share/applications/vistrola.desktop",
                           "share/mime/packages/vistrola.xml", "share/man/man1/vistrola.1",
                           "share/man/man1/vistrola-tool.1"})
    EXPECT_TRUE(fs::is_regular_file(At(file))) << file;
}

TEST_F(InstallTest, DesktopEntryPlaysAShowFileInAWindow) {
  int status = 0;
  // The validator is optional; when present it must exit 0 and print nothing, so warnings fail the
  // test as well as errors.
  if (Have("desktop-file-validate")) {
    std::string out = Shell("desktop-file-validate " + At("share/applications/vistrola.desktop"), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "") << out;
  }
  const std::string entry = test::ReadFileBytes(At("share/applications/vistrola.desktop"));
  // The leading newline keeps keys that merely end in Exec, such as TryExec, from matching.
  const size_t exec = entry.find("\nExec=");
  ASSERT_NE(exec, std::string::npos);
  // Takes the text after "Exec=" up to the end of that line; if it is the last line with no
  // newline, find gives npos and substr takes the rest.
  std::vector<std::string> command = Words(entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6));
  ASSERT_EQ(command.front(), "vistrola");
  for (std::string &w : command)
    if (w == "%f") w = "/home/me/Shows/Holiday.bld";
  // The first word is the program name, so only the rest is parsed; the empty second argument
  // means no window id was handed over.
  CommandLine cl = ParseCommandLine(std::vector<std::string>(command.begin() + 1, command.end()), "");
  EXPECT_TRUE(cl.error.empty()) << cl.error;
  EXPECT_TRUE(cl.windowed);
  EXPECT_EQ(cl.showPath, "/home/me/Shows/Holiday.bld");
  EXPECT_NE(entry.find("MimeType=application/x-vistrola-show;"), std::string::npos);

  // The shared MIME database built from the staged package knows show files
  // by name and by content.
  if (!Have("update-mime-database")) return;
  // Compiles the staged package into globs2 and magic inside the staged folder, leaving the system
  // database alone.
  std::string out = Shell("update-mime-database " + At("share/mime"), &status);
  ASSERT_EQ(status, 0) << out;
  const std::string globs = test::ReadFileBytes(At("share/mime/globs2"));
  EXPECT_NE(globs.find("application/x-vistrola-show:*.bld"), std::string::npos) << globs;
  EXPECT_NE(globs.find("application/x-vistrola-show:*.sho"), std::string::npos) << globs;
  const std::string magic = test::ReadFileBytes(At("share/mime/magic"));
  EXPECT_NE(magic.find("application/x-vistrola-show"), std::string::npos);
  EXPECT_NE(magic.find("Vistrola "), std::string::npos);
}

TEST_F(InstallTest, ManualPagesFormatWithoutWarnings) {
  if (!Have("groff")) GTEST_SKIP() << "groff missing";
  for (const char *page : {"vistrola.1", "vistrola-tool.1"}) {
    SCOPED_TRACE(page);
    int status = 0;
    // -ww enables every warning and -z discards the formatted output, so anything printed is a
    // warning or error.
    std::string warnings = Shell("groff -man -ww -z " + At(std::string("share/man/man1/") + page), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
    // col -b removes backspace overstrikes so the section headings can be found as plain text.
    std::string text = Shell("groff -man -Tutf8 " + At(std::string("share/man/man1/") + page) +
                               " | col -b",
                           &status);
    EXPECT_NE(text.find("NAME"), std::string::npos);
    EXPECT_NE(text.find("SYNOPSIS"), std::string::npos);
  }
  const std::string player = test::ReadFileBytes(At("share/man/man1/vistrola.1"));
  // The raw page source is searched, so hyphens are written as roff escapes them, with a
  // backslash.
  for (const char *form : {"XSCREENSAVER_WINDOW", "window\\-id", "\\-root", "/p", "XSECURELOCK_SAVER"})
    EXPECT_NE(player.find(form), std::string::npos) << form;
}

// One parameter of the settings file as xscreensaver-settings reads it.
struct Parameter {
  // Element name, such as boolean or file.
  std::string tag;
  // The element's attributes by name, later checked against the allowed and required sets.
  std::map<std::string, std::string> attributes;
};

TEST_F(InstallTest, XscreensaverSettingsFileMeansWhatItSays) {
  QFile file(QString::fromStdString(At("share/xscreensaver/config/vistrola.xml")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::string rootName, rootLabel, description;
  std::vector<Parameter> parameters;
  // depth counts open elements: 1 is the screensaver root and 2 a parameter; anything deeper is
  // reported as nested.
  int depth = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      ++depth;
      const std::string tag = xml.name().toString().toStdString();
      if (depth == 1) {
        EXPECT_EQ(tag, "screensaver");
        rootName = xml.attributes().value("name").toString().toStdString();
        rootLabel = xml.attributes().value("_label").toString().toStdString();
        continue;
      }
      EXPECT_EQ(depth, 2) << "nested element " << tag;
      if (tag == "_description") {
        // readElementText consumes the closing tag too, so no end event arrives for it and depth
        // is lowered here by hand.
        description = xml.readElementText().toStdString();
        --depth;
        continue;
      }
      Parameter p{tag, {}};
      for (const QXmlStreamAttribute &a : xml.attributes())
        p.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
      parameters.push_back(p);
    } else if (xml.isEndElement()) {
      --depth;
    } else if (xml.isCharacters() && !xml.isWhitespace()) {
      // Only whitespace may sit between elements; any other text is a failure.
      ADD_FAILURE() << "text outside the description: " << xml.text().toString().toStdString();
    }
  }
  // Malformed XML stops the test before the collected values are used.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // xscreensaver-settings finds the file by the hack's program name.
  EXPECT_EQ(rootName, "vistrola");
  EXPECT_FALSE(rootLabel.empty());
  EXPECT_FALSE(description.empty());

  // The attributes xscreensaver-settings allows (and requires) per element.
  const std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> rules = {
      {"command", {{"arg"}, {}}},
      {"file", {{"id", "_label", "arg"}, {"id", "arg"}}},
      {"string", {{"id", "_label", "arg"}, {"id", "_label", "arg"}}},
      {"boolean", {{"id", "_label", "arg-set", "arg-unset"}, {"id"}}},
  };
  // switches collects the leading word of every argument so duplicates can be found. The strings
  // keep the command, the last file or string argument, and the arg-unset switch of each of the
  // two named boxes.
  std::vector<std::string> switches;
  std::string command, fileArg, silentArg, cursorArg;
  for (const Parameter &p : parameters) {
    SCOPED_TRACE(p.tag);
    auto rule = rules.find(p.tag);
    // An element missing from the rules table ends the test, since the later checks would have
    // nothing to compare it with.
    ASSERT_NE(rule, rules.end()) << "not an element xscreensaver-settings reads";
    for (auto &[name, value] : p.attributes) {
      EXPECT_TRUE(rule->second.first.count(name)) << name;
    }
    // A boolean with only id and arg-set passes here, while one lacking id fails.
    for (const std::string &name : rule->second.second) EXPECT_TRUE(p.attributes.count(name)) << name;
    auto get = [&](const char *name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? std::string() : it->second;
    };
    if (p.tag == "boolean") {
      // Exactly one of the two may be given, so their emptiness must differ.
      EXPECT_NE(get("arg-set").empty(), get("arg-unset").empty()) << "one of arg-set, arg-unset";
      // arg-unset is added only when the box is cleared, so a box checked by default adds nothing
      // and leaves the player's own default.
      if (get("_label") == "Suppress Sound") silentArg = get("arg-unset");
      if (get("_label") == "Hide Mouse Cursor") cursorArg = get("arg-unset");
    }
    if (p.tag == "file" || p.tag == "string") {
      const std::string arg = get("arg");
      // The shortest accepted form is like "-s %": a switch, one space and the placeholder.
      ASSERT_GE(arg.size(), 4u);
      // % marks where the chosen value goes; with several file or string elements only the last is
      // kept in fileArg.
      EXPECT_EQ(arg.substr(arg.size() - 2), " %") << arg;
      fileArg = arg;
    }
    if (p.tag == "command") command = get("arg");
    for (const char *name : {"arg", "arg-set", "arg-unset"}) {
      std::string a = get(name);
      if (a.empty()) continue;
      EXPECT_EQ(a[0], '-') << a;
      // The switch is the part before the first space, so "--show %" counts as "--show".
      switches.push_back(a.substr(0, a.find(' ')));
    }
  }
  // A set smaller than the vector means some switch appears twice.
  EXPECT_EQ(std::set<std::string>(switches.begin(), switches.end()).size(), switches.size())
      << "a switch is used twice";
  // Both settings are there, checked by default, meaning "as the player's own
  // settings dialog says" (which defaults to silent, pointer hidden).
  ASSERT_FALSE(silentArg.empty()) << "no \"Suppress Sound\" box that can be turned off";
  ASSERT_FALSE(cursorArg.empty()) << "no \"Hide Mouse Cursor\" box that can be turned off";
  ASSERT_FALSE(fileArg.empty()) << "no show file to choose";

  // Every command line the settings can make, as xscreensaver runs it: the
  // player draws into the daemon's window and plays what the boxes say.
  for (bool withShow : {false, true})
    for (bool silent : {false, true})
      for (bool hideCursor : {false, true}) {
        // Eight lines in all: with or without a show, and each box checked or cleared.
        std::string line = command;
        // The trailing % is dropped and the path appended after the space, so an arg like "--show
        // %" becomes "--show /home/me/Shows/a.bld".
        if (withShow) line += " " + fileArg.substr(0, fileArg.size() - 1) + "/home/me/Shows/a.bld";
        if (!silent) line += " " + silentArg;
        if (!hideCursor) line += " " + cursorArg;
        SCOPED_TRACE(line);
        // The second argument carries the daemon's window id as text; it must come back parsed as
        // 0x4a00007.
        CommandLine cl = ParseCommandLine(Words(line), "0x4a00007");
        EXPECT_TRUE(cl.error.empty()) << cl.error;
        EXPECT_EQ(cl.windowId, std::optional<unsigned long>(0x4a00007));
        EXPECT_EQ(cl.showPath, withShow ? "/home/me/Shows/a.bld" : "");
        // A checked box leaves the setting unset so the player's default applies; a cleared box
        // forces false.
        EXPECT_EQ(cl.silent, silent ? std::nullopt : std::optional<bool>(false));
        EXPECT_EQ(cl.hideCursor, hideCursor ? std::nullopt : std::optional<bool>(false));
        // Without the daemon's window the same line draws on the root.
        EXPECT_TRUE(ParseCommandLine(Words(line), "").root);
      }
}

TEST_F(InstallTest, XscreensaverSettingsReadsTheStagedFileAndPreviewsTheHack) {
  if (::geteuid() != 0 || !Have("xscreensaver-settings") || !Have("unshare") || !Have("setpriv") ||
      !Have("Xvfb"))
    GTEST_SKIP() << "needs root (for a private mount), xscreensaver-settings and Xvfb";
  int status = 0;
  // Tries a trivial command in a new mount namespace to learn whether this system allows one
  // before anything is started.
  Shell("unshare -m true", &status);
  if (status != 0) GTEST_SKIP() << "no private mount namespace here";
  Xvfb xvfb("1024x768x24");
  ASSERT_TRUE(xvfb.ok());
  uid_t uid;
  gid_t gid;
  std::string why;
  // SaverUser supplies the unprivileged account that the settings program runs as, or a reason in
  // why when there is none.
  ASSERT_TRUE(SaverUser(&uid, &gid, &why)) << why;

  test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  // The settings file written below names this show through its show/VSTRFSS.bld path.
  ASSERT_FALSE(MakeColourShow(dir).empty());
  const std::string home = dir.path() + "home/";
  fs::create_directory(home);
  test::WriteFileBytes(home + ".xscreensaver",
                       "mode: one\nselected: 0\nprograms: \"Colours\" vistrola --root --show " +
                           dir.path() + "show/VSTRFSS.bld --sound \\n\n");
  // setpriv drops root before the settings program starts, so the home folder and settings file
  // must belong to that user.
  ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
  ASSERT_EQ(::chown((home + ".xscreensaver").c_str(), uid, gid), 0);
  ::chmod(stage.path().c_str(), 0755);
  const std::string log = dir.path() + "settings.log";

  // The staged file stands where xscreensaver-settings reads settings files,
  // for this process tree only; the staged player is first on its PATH.
  const std::string script =
      "mount --bind " + At("share/xscreensaver/config") + " /usr/share/xscreensaver/config && "
      "exec setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) +
      " --clear-groups env -u QT_QPA_PLATFORM HOME=" + home + " DISPLAY=" + xvfb.display() +
      " TMPDIR=" + home + " PATH=" + At("bin") + ":/usr/bin:/bin xscreensaver-settings --debug";
  // unshare -m gives the shell its own mount namespace, so the bind mount is seen only by this
  // process tree; all output goes to the log polled below.
  pid_t settings = Spawn({"unshare", "-m", "sh", "-c", script + " >" + log + " 2>&1"}, {});
  auto logText = [&] { return test::ReadFileBytes(log); };
  // The preview pane is a host like any other: the hack draws the show into it.
  std::string pane;
  EXPECT_TRUE(Eventually(30000, [&] {
    const std::string text = logText();
    const size_t at = text.find("XSCREENSAVER_WINDOW=");
    if (at == std::string::npos) return false;
    // The marker is 20 characters long; the id is the first word of the next 20 characters, which
    // covers a hex window id.
    pane = Words(text.substr(at + 20, 20)).front();
    std::optional<unsigned long> id = ParseWindowId(pane);
    if (!id) return false;
    QImage img = GrabWindow(xvfb.display(), uint32_t(*id));
    // Only the centre pixel is tested, so the slide colour must reach the middle of the pane.
    return !img.isNull() && IsSlideColour(img.pixel(img.width() / 2, img.height() / 2));
  })) << "the show did not reach the preview pane " << pane << "\n" << logText();
  ::kill(-settings, SIGTERM);
  EndWithin(settings, 10000, &status);
  // Any player process still running from the staged binary is killed by path, so none outlives
  // the test.
  for (pid_t p : ProcessesOf(fs::canonical(At("bin/vistrola")).string())) ::kill(p, SIGKILL);

  const std::string text = logText();
  // This debug line shows that the file read was the one bound over the system path.
  EXPECT_NE(text.find("reading /usr/share/xscreensaver/config/vistrola.xml"), std::string::npos)
      << text;
  // Its complaints about a settings file name the file.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("vistrola.xml") != std::string::npos) {
      for (const char *complaint : {"WARNING", "is not a valid option", "is required",
                                    "duplicate switch", "does not begin with hyphen",
                                    "no match for", "random text", "unknown"})
        EXPECT_EQ(line.find(complaint), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace vistrola
