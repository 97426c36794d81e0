// vistrola-tool decode FILE -o OUT.png [--crop L,T,R,B]
#include <cstdio>
#include <sstream>

#include "media/picture_loading.h"
#include "tool/commands.h"

namespace vistrola::tool {

// The first unflagged argument is the input, and a second one is an error. The exit code is 2 for
// bad usage, 1 for a failed load or write, and 0 only when the picture loaded fully.
int RunDecode(const Args &args) {
  std::string in, out;
  CropRect crop;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--crop" && i + 1 < args.size()) {
      char sep[3] = {};
      std::istringstream s(args[++i]);
      // "10,20,30,40" reads left 10, top 20, right 30 and bottom 40; any separator other than a
      // comma fails.
      s >> crop.left >> sep[0] >> crop.top >> sep[1] >> crop.right >> sep[2] >> crop.bottom;
      if (!s || sep[0] != ',' || sep[1] != ',' || sep[2] != ',') {
        std::fprintf(stderr, "decode: --crop wants L,T,R,B\n");
        return 2;
      }
    } else if (in.empty()) {
      in = args[i];
    } else {
      std::fprintf(stderr, "decode: unexpected argument '%s'\n", args[i].c_str());
      return 2;
    }
  }
  if (in.empty() || out.empty()) {
    std::fprintf(stderr, "usage: vistrola-tool decode FILE -o OUT.png [--crop L,T,R,B]\n");
    return 2;
  }
  Bitmap picture;
  std::string error;
  int code;
  try {
    code = LoadPictureFromFile(in, picture, crop, &error);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "decode: %s\n", e.what());
    return 1;
  }
  // The result code, the message and the size are printed even when the load did not succeed.
  std::printf("result %d\n", code);
  std::printf("error %s\n", error.c_str());
  std::printf("size %dx%d\n", picture.width(), picture.height());
  if (code == kPictureNotRecognised) return 1;
  // A picture that comes with a code other than kPictureLoaded is still written out, and the run
  // still ends with 1.
  if (!picture.isNull() && !picture.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "decode: cannot write %s\n", out.c_str());
    return 1;
  }
  return code == kPictureLoaded ? 0 : 1;
}

}  // namespace vistrola::tool
