#include "media/DynamicLibrary.h"

#include "TempDir.h"

#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using AnswerFn = int (*)();

const fs::path kModuleDir = LUMORA_TEST_MODULE_DIR;
const fs::path kAlpha = kModuleDir / "libloader_alpha.so";
const fs::path kBeta = kModuleDir / "libloader_beta.so";
const fs::path kUnresolved = kModuleDir / "libloader_unresolved.so";

// Whether the process still holds the library, asked without loading it.
bool isResident(const fs::path& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

std::string loadError(const fs::path& file) {
    try {
        DynamicLibrary library(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "loaded";
}

TEST(DynamicLibrary, LoadFailuresNameTheFileAndTheSystemErrorAndLeaveNothingLoaded) {
    testing_support::TempDir dir;
    const fs::path notALibrary = dir.path() / "libtext.so";
    std::ofstream(notALibrary) << std::string(200, 'x') << "\n";
    const struct {
        fs::path file;
        std::string systemError;
    } cases[] = {
        {dir.path() / "libmissing.so", "No such file or directory"},
        {"libno_such_library_anywhere.so.1", "No such file or directory"}, // bare name, searched
        {notALibrary, "invalid ELF header"},
        {dir.path(), "Is a directory"},
        {kUnresolved, "undefined symbol: lumora_test_not_defined_anywhere"},
    };
    ASSERT_TRUE(fs::exists(kUnresolved));
    for (const auto& c : cases) {
        const std::string prefix = "Failed to load library '" + c.file.string() + "' with error ";
        const std::string message = loadError(c.file);
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        EXPECT_NE(message.find(c.systemError, prefix.size()), std::string::npos) << message;
        EXPECT_FALSE(isResident(c.file)) << c.file;
    }
}

TEST(DynamicLibrary, ResolvesExportsAndSurvivesAMissingSymbol) {
    DynamicLibrary library(kAlpha);
    EXPECT_EQ(library.getName(), kAlpha);
    const auto answer = reinterpret_cast<AnswerFn>(library.getSymbol("lumora_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    try {
        library.getSymbol("lumora_test_missing");
        FAIL() << "missing symbol resolved";
    } catch (const std::runtime_error& e) {
        const std::string expected = "Failed to load symbol lumora_test_missing for library " +
                                     kAlpha.string() + " with error " + kAlpha.string() +
                                     ": undefined symbol: lumora_test_missing";
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(reinterpret_cast<AnswerFn>(library.getSymbol("lumora_test_answer"))(), 42);
}

TEST(DynamicLibrary, LibrariesExportingTheSameNameEachAnswerForThemselves) {
    DynamicLibrary alpha(kAlpha);
    DynamicLibrary beta(kBeta);
    EXPECT_EQ(reinterpret_cast<AnswerFn>(alpha.getSymbol("lumora_test_answer"))(), 42);
    EXPECT_EQ(reinterpret_cast<AnswerFn>(beta.getSymbol("lumora_test_answer"))(), 7);
}

TEST(DynamicLibrary, BareNameIsSearchedByTheSystemRules) {
    DynamicLibrary libm("libm.so.6");
    const auto cosine = reinterpret_cast<double (*)(double)>(libm.getSymbol("cos"));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(DynamicLibrary, TwoHandlesToOneFileShareTheModuleUntilTheLastIsGone) {
    ASSERT_FALSE(isResident(kAlpha));
    auto first = std::make_unique<DynamicLibrary>(kAlpha);
    auto second = std::make_unique<DynamicLibrary>(kAlpha);
    const auto nextViaFirst = reinterpret_cast<AnswerFn>(first->getSymbol("lumora_test_next"));
    const auto nextViaSecond = reinterpret_cast<AnswerFn>(second->getSymbol("lumora_test_next"));
    EXPECT_EQ(nextViaFirst, nextViaSecond);
    const int start = nextViaFirst();
    EXPECT_EQ(nextViaSecond(), start + 1);

    first.reset();
    ASSERT_TRUE(isResident(kAlpha));
    EXPECT_EQ(nextViaSecond(), start + 2);
    EXPECT_EQ(reinterpret_cast<AnswerFn>(second->getSymbol("lumora_test_next"))(), start + 3);

    second.reset();
    EXPECT_FALSE(isResident(kAlpha));
}

} // namespace
