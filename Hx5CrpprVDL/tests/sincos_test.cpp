// The sine and cosine table: computed, or read from the table file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dravo_paths.h"
#include "sincos_table.h"
#include "test_images.h"
#include "testkit/namespace.h"
#include "vdl_exports.h"
#include "vdl_state.h"

namespace {

// Checks where the sine and cosine table comes from: a regular file of exactly the right length is
// taken as it is, and otherwise the values are computed. Bodies run with a private configuration
// folder, place something or nothing at the table's path, call MakeSinCosTbl and inspect the
// global gpSinCos. The table is shared state, so bodies that build it free it before they return.
// The last test goes through the built shared library and its exported functions instead.
const std::string kFile = DRAVO_CONF_DIR "/SinCos.bin";

void RunWithPrivateConf(const std::function<int()>& body) {
  const std::vector<std::string> paths = {DRAVO_CONF_DIR};
  EXPECT_ISOLATED(paths, body);
}

// Samples both ends, the second entry and the middle of the table; a null table counts as not
// computed.
bool IsComputed() {
  if (vdl::gpSinCos == nullptr) return false;
  for (int i : {0, 1, 900, 1799}) {
    // Entries are a tenth of a degree apart, so 900 is 90 degrees. The comparison is exact, so the
    // multiplication must stay before the division: another order can round differently.
    const double theta = i * 3.141592654 / 1800;
    if (vdl::gpSinCos[i].dSin != std::sin(theta) || vdl::gpSinCos[i].dCos != std::cos(theta)) return false;
  }
  return true;
}

TEST(SinCosTable, ComputedWithTheTenDigitPi) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateConf([] {
    EXPECT_EQ(vdl::MakeSinCosTbl(), 0);
    EXPECT_EQ(vdl::gpSinCos[0].dSin, 0.0);
    EXPECT_EQ(vdl::gpSinCos[0].dCos, 1.0);
    EXPECT_EQ(vdl::gpSinCos[900].dSin, std::sin(900 * 3.141592654 / 1800));
    EXPECT_EQ(vdl::gpSinCos[900].dCos, std::cos(900 * 3.141592654 / 1800));
    // Not the value of the full-precision pi.
    EXPECT_NE(vdl::gpSinCos[900].dCos, std::cos(M_PI / 2));
    EXPECT_EQ(vdl::gpSinCos[1799].dSin, std::sin(1799 * 3.141592654 / 1800));
    EXPECT_EQ(vdl::gpSinCos[1799].dCos, std::cos(1799 * 3.141592654 / 1800));
    vdl::FreeSinCosTable();
    return 0;
  });
}

TEST(SinCosTable, TableFileOfExactSizeIsUsedByteForByte) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateConf([] {
    std::vector<_SINCOS> entries(vdl::kSinCosEntries);
    // Values such as 3.0 for entry 2 cannot be sines, so a match shows that the file's content is
    // used without being checked or recomputed.
    for (int i = 0; i < vdl::kSinCosEntries; ++i) entries[i] = _SINCOS{i * 1.5, -i * 0.25};
    // 28800 bytes are 1800 entries of two 8-byte doubles.
    vdltest::WriteFile(kFile, std::string(reinterpret_cast<const char*>(entries.data()), 28800));
    EXPECT_EQ(vdl::MakeSinCosTbl(), 0);
    EXPECT_EQ(std::memcmp(vdl::gpSinCos, entries.data(), 28800), 0);
    vdl::FreeSinCosTable();
    return 0;
  });
}

TEST(SinCosTable, EmptyOrShortFileGivesTheComputedTable) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateConf([] {
    // One byte too few or too many is enough to reject the file. The filler bytes would fail
    // IsComputed if they were used.
    for (size_t size : {size_t{0}, size_t{28799}, size_t{28801}}) {
      vdltest::WriteFile(kFile, std::string(size, '\x7f'));
      EXPECT_EQ(vdl::MakeSinCosTbl(), 0);
      EXPECT_TRUE(IsComputed()) << size << " bytes";
    }
    vdl::FreeSinCosTable();
    return 0;
  });
}

// Anything but a regular file of the table's length in its place gives the
// computed table, at once: a FIFO with no writer blocked every scan before.
// The alarm fails a build that waits on it instead of hanging the test.
TEST(SinCosTable, AnythingButARegularFileIsNotWaitedOnOrFollowed) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateConf([] {
    // Every entry is 0.5, which the computed table does not have at index 0 (sine 0, cosine 1), so
    // IsComputed notices if a rejected table was loaded.
    std::vector<_SINCOS> entries(vdl::kSinCosEntries, _SINCOS{0.5, 0.5});
    const std::string table(reinterpret_cast<const char*>(entries.data()), 28800);
    const std::string elsewhere = std::string(DRAVO_CONF_DIR) + "/table.bin";
    vdltest::WriteFile(elsewhere, table);
    const struct {
      const char* what;
      std::function<int()> make;
    } cases[] = {
        {"a link to a whole table", [&] { return symlink(elsewhere.c_str(), kFile.c_str()); }},
        {"a folder", [] { return mkdir(kFile.c_str(), 0755); }},
        {"a table one entry short", [&] {
           // Dropping the first 16 bytes removes one entry and leaves 28784, still a whole number
           // of entries.
           vdltest::WriteFile(kFile, table.substr(16));
           return 0;
         }},
        {"a FIFO", [] { return mkfifo(kFile.c_str(), 0644); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // remove() also deletes the empty folder of an earlier case, which unlink() would not, and
      // it takes away the link without touching the table it points to.
      remove(kFile.c_str());
      EXPECT_EQ(c.make(), 0);
      alarm(60);
      EXPECT_EQ(vdl::MakeSinCosTbl(), 0);
      // Cancels the pending alarm, which would otherwise end the process during later work.
      alarm(0);
      EXPECT_TRUE(IsComputed());
    }
    vdl::FreeSinCosTable();
    return 0;
  });
}

TEST(SinCosTable, FreeTwiceThenRebuild) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateConf([] {
    EXPECT_EQ(vdl::MakeSinCosTbl(), 0);
    // The exported function clears the same gpSinCos that MakeSinCosTbl fills. Because the pointer
    // becomes null, the second call has nothing to free and a later build starts clean.
    Hx5FreeSinCosBuffer();
    EXPECT_EQ(vdl::gpSinCos, nullptr);
    Hx5FreeSinCosBuffer();
    EXPECT_EQ(vdl::gpSinCos, nullptr);
    EXPECT_EQ(vdl::MakeSinCosTbl(), 0);
    EXPECT_TRUE(IsComputed());
    vdl::FreeSinCosTable();
    return 0;
  });
}

TEST(SharedLibrary, LoadingBuildsTheTableAndSetsInitialized) {
  TESTKIT_REQUIRE_ISOLATION();
  RunWithPrivateConf([] {
    // RTLD_NOW resolves the library's function references at load time, so an unresolved one fails
    // here and not at a later call.
    void* lib = dlopen(HX5CRPPRVDL_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    // EXPECT_NE does not stop the body, so it must leave here before the null handle reaches
    // dlsym.
    if (lib == nullptr) return 1;
    const auto* initialized = static_cast<const uint8_t*>(dlsym(lib, "gInitialized"));
    EXPECT_NE(initialized, nullptr);
    EXPECT_NE(dlsym(lib, "g_GdpInfo"), nullptr);
    if (initialized != nullptr) {
      EXPECT_EQ(*initialized, 1);
    }
    auto freeTable = reinterpret_cast<void (*)()>(dlsym(lib, "Hx5FreeSinCosBuffer"));
    auto initialize = reinterpret_cast<int (*)()>(dlsym(lib, "InitializeHx5CrpprVDL"));
    EXPECT_NE(freeTable, nullptr);
    EXPECT_NE(initialize, nullptr);
    // A missing symbol has already been reported above; the guard avoids calling through a null
    // pointer.
    if (freeTable != nullptr && initialize != nullptr) {
      freeTable();
      freeTable();
      EXPECT_EQ(initialize(), 0);  // already started: nothing to do
    }
    // Internals stay hidden.
    EXPECT_EQ(dlsym(lib, "_ZN3vdl13MakeSinCosTblEv"), nullptr);
    // The looked-up pointers lead into the library, so it is closed only after their last use.
    dlclose(lib);
    return 0;
  });
}

}  // namespace
