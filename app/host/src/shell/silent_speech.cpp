// WebKitGTK 2.50 links the flite speech synthesis libraries, so every process of the program maps
// them at start-up, and the dynamic loader writes their voice tables (pointers that need
// relocating) into private memory: about 5 MiB per process, measured under Xvfb with one window.
// The program never speaks (speech synthesis is turned off in its web views: gtk_compat.cpp), so
// its web and network processes get silent stand-ins through LD_PRELOAD: the loader takes an
// object already loaded under a library's name for that library, and the real ones are never
// opened. Measured under Xvfb with one window: the network process 29.8 -> 24.5 MiB and the web
// process about 5 MiB less; the check below takes about 2 ms at start-up. The program's own
// process keeps the real libraries (it is started before any setting of ours) and drops their
// read-only pages once started (drop_speech_library_pages).
// Used only when a stand-in exists for every speech library this WebKit loads and they define
// every speech function it imports (checked here in the program's process, which loads the same
// WebKit): a WebKit that needs more gets the real libraries instead of failing to start.
// Remove when WebKitGTK stops linking flite (WebKit's USE_FLITE / speech synthesis build options),
// or to give the program a voice.
#include "shell/silent_speech.hpp"

#include <elf.h>
#include <glib.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "common/file_io.hpp"
#include "shell/launch_environment.hpp"
#include "shell/silent_speech/speech_functions.h"

namespace orvex::shell {
namespace {

#define ORVEX_SPEECH_NAME(name) #name,
constexpr const char* kSilentFunctions[] = {ORVEX_SPEECH_FUNCTIONS(ORVEX_SPEECH_NAME)};
#undef ORVEX_SPEECH_NAME

bool is_speech_library(std::string_view file_name) { return file_name.starts_with("libflite"); }

std::string_view file_name_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The dynamic symbols of one loaded object, read through its GNU hash table: the undefined ones
// come first, below the first hashed index. Objects without the table cannot be read.
struct Symbols {
  const ElfW(Sym)* table = nullptr;
  const char* names = nullptr;
  const uint32_t* hash = nullptr;
  std::vector<std::string_view> needed;

  bool readable() const { return table != nullptr && names != nullptr && hash != nullptr; }
  uint32_t first_hashed() const { return hash[1]; }

  static uint32_t hash_of(std::string_view name) {
    uint32_t h = 5381;
    for (unsigned char c : name) h = h * 33 + c;
    return h;
  }

  // Whether the object defines `name`, whose hash_of is `h` (the loader's own lookup).
  bool defines(std::string_view name, uint32_t h) const {
    const uint32_t buckets = hash[0];
    const uint32_t bloom_words = hash[2];
    const uint32_t shift = hash[3];
    const auto* bloom = reinterpret_cast<const ElfW(Addr)*>(hash + 4);
    constexpr uint32_t kBits = sizeof(ElfW(Addr)) * 8;
    const ElfW(Addr) word = bloom[(h / kBits) % bloom_words];
    const ElfW(Addr) mask = (ElfW(Addr){1} << (h % kBits)) | (ElfW(Addr){1} << ((h >> shift) % kBits));
    if ((word & mask) != mask) return false;
    const auto* bucket = reinterpret_cast<const uint32_t*>(bloom + bloom_words);
    const uint32_t* chain = bucket + buckets;
    for (uint32_t i = bucket[h % buckets]; i >= first_hashed(); ++i) {
      const uint32_t entry = chain[i - first_hashed()];
      if ((entry | 1) == (h | 1) && table[i].st_shndx != SHN_UNDEF && name == names + table[i].st_name) return true;
      if ((entry & 1) != 0) break;
    }
    return false;
  }
};

Symbols symbols_of(const dl_phdr_info* info) {
  Symbols out;
  const ElfW(Dyn)* dynamic = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
      dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
  }
  if (dynamic == nullptr) return out;
  // The loader has made most of these addresses absolute; an offset is below the load address.
  auto address = [&](ElfW(Addr) value) { return value < info->dlpi_addr ? value + info->dlpi_addr : value; };
  std::vector<ElfW(Xword)> needed_offsets;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    if (d->d_tag == DT_SYMTAB) out.table = reinterpret_cast<const ElfW(Sym)*>(address(d->d_un.d_ptr));
    if (d->d_tag == DT_STRTAB) out.names = reinterpret_cast<const char*>(address(d->d_un.d_ptr));
    if (d->d_tag == DT_GNU_HASH) out.hash = reinterpret_cast<const uint32_t*>(address(d->d_un.d_ptr));
    if (d->d_tag == DT_NEEDED) needed_offsets.push_back(d->d_un.d_val);
  }
  if (out.names != nullptr) {
    for (auto offset : needed_offsets) out.needed.emplace_back(out.names + offset);
  }
  return out;
}

struct Scan {
  LoadedSpeech result;
  std::vector<Symbols> speech;              // the speech libraries
  std::vector<std::string_view> undefined;  // imported by the objects that need them
};

int scan_object(dl_phdr_info* info, size_t /*size*/, void* data) {
  auto& scan = *static_cast<Scan*>(data);
  const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (name.empty() || name.starts_with("linux-vdso")) return 0;
  const bool speech = is_speech_library(file_name_of(name));
  Symbols symbols = symbols_of(info);
  const bool needs_speech = std::any_of(symbols.needed.begin(), symbols.needed.end(), is_speech_library);
  if (!speech && !needs_speech) return 0;
  if (!symbols.readable()) {
    scan.result.known = false;
    return 0;
  }
  if (speech) {
    scan.result.libraries.emplace_back(file_name_of(name));
    scan.speech.push_back(std::move(symbols));
    return 0;
  }
  for (uint32_t i = 1; i < symbols.first_hashed(); ++i) {
    if (symbols.table[i].st_shndx == SHN_UNDEF) scan.undefined.emplace_back(symbols.names + symbols.table[i].st_name);
  }
  return 0;
}

}  // namespace

LoadedSpeech loaded_speech() {
  Scan scan;
  dl_iterate_phdr(scan_object, &scan);
  std::set<std::string> imported;
  for (std::string_view name : scan.undefined) {
    const uint32_t h = Symbols::hash_of(name);
    for (const Symbols& library : scan.speech) {
      if (library.defines(name, h)) imported.emplace(name);
    }
  }
  scan.result.imported.assign(imported.begin(), imported.end());
  return scan.result;
}

std::vector<std::string> silent_speech_preload(const LoadedSpeech& loaded, const std::string& folder) {
  if (!loaded.known || loaded.libraries.empty()) return {};
  for (const std::string& function : loaded.imported) {
    const bool silent = std::any_of(std::begin(kSilentFunctions), std::end(kSilentFunctions),
                                    [&](const char* name) { return function == name; });
    if (!silent) return {};
  }
  std::vector<std::string> paths;
  for (const std::string& library : loaded.libraries) {
    std::string path = join_path(folder, library);
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return {};
    paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<std::string> program_library_folders() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe == nullptr) return {};
  const std::string bin = parent_path(exe);
  return {join_path(bin, "lib/orvex"), join_path(parent_path(bin), "lib/orvex")};
}

void silence_speech_in_web_processes() {
  if (g_getenv("LD_PRELOAD") != nullptr) return;  // the user's own preload is kept as it is
  const LoadedSpeech loaded = loaded_speech();
  for (const std::string& folder : program_library_folders()) {
    const std::vector<std::string> paths = silent_speech_preload(loaded, join_path(folder, "silent-speech"));
    if (paths.empty()) continue;
    std::string joined;
    for (const std::string& path : paths) joined += (joined.empty() ? "" : ":") + path;
    set_program_only_variable("LD_PRELOAD", joined.c_str());
    return;
  }
}

// The program's own process keeps the real speech libraries (see the top of this file) and never
// calls them, so once it has started it lets go of their read-only pages: about 6 MiB of file
// pages the loader mapped around the tables it relocated (measured with one window, 66.4 -> 60.3
// MiB). Only segments nothing writes are dropped (no writable segment, and no object whose code
// the loader patches), so a page read again comes back unchanged from the file cache, and the
// pages stay in that cache for the next start. Remove together with silence_speech_in_web_processes.
void drop_speech_library_pages() {
  dl_iterate_phdr(
      +[](dl_phdr_info* info, size_t, void*) -> int {
        const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (!is_speech_library(file_name_of(name))) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
          const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL) != 0)) return 0;
          }
        }
        const auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
          const ElfW(Addr) start = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
          const ElfW(Addr) end = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
          madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
        }
        return 0;
      },
      nullptr);
}

}  // namespace orvex::shell
