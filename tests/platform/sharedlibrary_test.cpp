/*
 * Checks libraries loaded at run time: a table of function pointers is filled by name when first
 * asked for, shared between threads, and on failure replaced by a null table and an error text.
 * The test program also calls zlib directly, which gives the answers to compare with. The last
 * test reads the program's own dynamic section to show that poppler and curl are not mapped at
 * start, then loads poppler.
 */
#include "platform/sharedlibrary.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/poppler.h"

namespace {

// One pointer for each name in the lists below, in the same order; nothing else ties a name to its
// field, so change them together.
struct Zlib {
  const char* (*zlibVersion)();
  unsigned long (*crc32)(unsigned long, const unsigned char*, unsigned);
};

constexpr const char* kZlibNames[] = {"zlibVersion", "crc32"};
constexpr const char* kMissingFunction[] = {"zlibVersion", "quillstack_no_such_function"};
constexpr const char* kAnyName[] = {"zlibVersion", "crc32"};

// The libraries the program's own file names as NEEDED: what the loader maps at every start.
std::vector<std::string> NeededLibraries() {
  std::vector<std::string> needed;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
          return 0;  // the program comes first
        auto* out = static_cast<std::vector<std::string>*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
          // Addresses in the program header are relative to where the program was loaded, so the
          // base is added.
          auto* dynamic =
              reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          const char* strings = nullptr;
          // Needed names are offsets into the string table, whose entry may come after them, so
          // one pass finds the table and a second reads the names.
          for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
          for (const ElfW(Dyn)* d = dynamic; strings && d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_NEEDED) out->push_back(strings + d->d_un.d_val);
        }
        // A nonzero answer ends the walk, so the libraries after the program are not looked at.
        return 1;
      },
      &needed);
  return needed;
}

TEST(SharedLibraryTest, TakesEveryFunctionOfTheTableOnce) {
  platform::LazyLibrary<Zlib, std::size(kZlibNames)> zlib("libz.so.1", kZlibNames);
  std::vector<const Zlib*> seen(4, nullptr);
  std::vector<std::thread> threads;
  // The threads race for the first load, each writing to its own slot of a vector that no longer
  // grows.
  for (auto& slot : seen) threads.emplace_back([&zlib, &slot] { slot = zlib.Get(); });
  for (auto& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr) << zlib.Error();
  for (const Zlib* table : seen) EXPECT_EQ(table, seen[0]);
  EXPECT_STREQ(seen[0]->zlibVersion(), zlibVersion());
  const unsigned char text[] = "123456789";
  EXPECT_EQ(seen[0]->crc32(0, text, 9), 0xCBF43926ul);
  EXPECT_TRUE(zlib.Error().empty());
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsAClearErrorAndNoTable) {
  platform::LazyLibrary<Zlib, 2> absent("libquillstack-absent.so.9", kAnyName);
  EXPECT_EQ(absent.Get(), nullptr);
  EXPECT_EQ(absent.Get(), nullptr);  // asked again, still the same answer
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the loader's own wording open.
  EXPECT_EQ(absent.Error().rfind("libquillstack-absent.so.9 could not be loaded: ", 0), 0u)
      << absent.Error();

  platform::LazyLibrary<Zlib, 2> partial("libz.so.1", kMissingFunction);
  EXPECT_EQ(partial.Get(), nullptr);
  EXPECT_EQ(partial.Error(), "libz.so.1 has no function quillstack_no_such_function");
}

// This program links the platform and foundation libraries, as the program does.
TEST(SharedLibraryTest, PopplerAndLibcurlAreNotNeededAtStartAndPopplerLoadsOnFirstUse) {
  const std::vector<std::string> needed = NeededLibraries();
  EXPECT_FALSE(needed.empty());
  for (const std::string& name : needed) {
    EXPECT_EQ(name.find("poppler"), std::string::npos) << name;
    EXPECT_EQ(name.find("curl"), std::string::npos) << name;
  }
  const platform::Poppler* poppler = platform::LoadPoppler();
  ASSERT_NE(poppler, nullptr);
  EXPECT_EQ(platform::LoadPoppler(), poppler);
  EXPECT_NE(poppler->document_new_from_bytes, nullptr);
  EXPECT_NE(poppler->page_render_for_printing, nullptr);
}

}  // namespace
