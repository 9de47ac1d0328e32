#include <dlfcn.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "shell/silent_speech.hpp"

namespace {

using orvex::shell::LoadedSpeech;
using orvex::shell::silent_speech_preload;

// A folder holding stand-ins for two speech libraries.
struct StandIns {
  std::string folder;
  StandIns() {
    g_autofree char* made = g_dir_make_tmp("orvex-silent-XXXXXX", nullptr);
    folder = made;
    for (const char* name : {"libflite.so.1", "libflite_cmulex.so.1"}) {
      g_file_set_contents(orvex::join_path(folder, name).c_str(), "", 0, nullptr);
    }
  }
  ~StandIns() {
    for (const char* name : {"libflite.so.1", "libflite_cmulex.so.1"}) g_remove(orvex::join_path(folder, name).c_str());
    g_rmdir(folder.c_str());
  }
};

TEST(SilentSpeech, StandInsArePreloadedOnlyWhenTheyCoverWhatWebKitLoads) {
  StandIns stand_ins;
  struct Case {
    const char* what;
    LoadedSpeech loaded;
    size_t preloaded;
  };
  const std::vector<Case> cases = {
      {"every library and function covered", {{"libflite.so.1", "libflite_cmulex.so.1"}, {"cmulex_init", "flite_init"}}, 2},
      {"a library without a stand-in", {{"libflite.so.1", "libflite_cmu_us_new.so.1"}, {"flite_init"}}, 0},
      {"a function the stand-ins lack", {{"libflite.so.1"}, {"flite_init", "flite_synth_text"}}, 0},
      {"symbols that could not be read", {{"libflite.so.1"}, {"flite_init"}, false}, 0},
      {"a WebKit without speech libraries", {{}, {}}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> paths = silent_speech_preload(c.loaded, stand_ins.folder);
    EXPECT_EQ(paths.size(), c.preloaded) << c.what;
    for (const std::string& path : paths) EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) << c.what;
  }
  EXPECT_TRUE(silent_speech_preload({{"libflite.so.1"}, {"flite_init"}}, stand_ins.folder + "/missing").empty());
}

// The stand-ins built with the program cover this machine's WebKit: every speech library it loads
// and every speech function it imports (a WebKit update that needs more fails here first).
TEST(SilentSpeech, TheBuiltStandInsCoverThisMachinesWebKit) {
  void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(webkit, nullptr) << dlerror();
  const LoadedSpeech loaded = orvex::shell::loaded_speech();
  if (loaded.libraries.empty()) GTEST_SKIP() << "this WebKit links no speech libraries";
  EXPECT_TRUE(loaded.known);
  EXPECT_NE(std::find(loaded.imported.begin(), loaded.imported.end(), "flite_init"), loaded.imported.end());
  const std::vector<std::string> paths = silent_speech_preload(loaded, ORVEX_SILENT_SPEECH_DIR);
  EXPECT_EQ(paths.size(), loaded.libraries.size());
}

}  // namespace
