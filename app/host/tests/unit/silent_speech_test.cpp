#include <dlfcn.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// Resident kilobytes of the speech libraries' mappings in this process.
long speech_resident_kib() {
  g_autofree char* smaps = nullptr;
  if (!g_file_get_contents("/proc/self/smaps", &smaps, nullptr, nullptr)) return -1;
  long total = 0;
  bool speech = false;
  for (char* line = strtok(smaps, "\n"); line != nullptr; line = strtok(nullptr, "\n")) {
    unsigned long start = 0;
    unsigned long end = 0;
    long kib = 0;
    if (sscanf(line, "%lx-%lx ", &start, &end) == 2) {
      speech = strstr(line, "/libflite") != nullptr;
    } else if (speech && sscanf(line, "Rss: %ld kB", &kib) == 1) {
      total += kib;
    }
  }
  return total;
}

// The program's own process lets go of the speech libraries' read-only pages, and what it dropped
// reads back unchanged: a voice still registers with its name.
TEST(SilentSpeech, DroppedPagesOfTheSpeechLibrariesReadBackUnchanged) {
  void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(webkit, nullptr) << dlerror();
  void* voice_library = dlopen("libflite_cmu_us_kal.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (voice_library == nullptr) GTEST_SKIP() << "this WebKit links no speech libraries";
  const long before = speech_resident_kib();
  orvex::shell::drop_speech_library_pages();
  const long after = speech_resident_kib();
  EXPECT_LT(after, before);

  using Register = void* (*)(const char*);
  auto register_voice = reinterpret_cast<Register>(dlsym(voice_library, "register_cmu_us_kal"));
  ASSERT_NE(register_voice, nullptr);
  void* voice = register_voice(nullptr);
  ASSERT_NE(voice, nullptr);
  const char* name = *static_cast<const char* const*>(voice);  // a voice record starts with its name
  ASSERT_NE(name, nullptr);
  EXPECT_NE(std::string(name).find("kal"), std::string::npos) << name;
}

}  // namespace
