// The binary interface is what the dynamic symbol tables say, whatever the headers intend: the library
// exports its own namespace and nothing else, a plug-in its three entry points and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Demangled names of the defined dynamic symbols of a library, as nm lists them.
std::vector<std::string> exportedSymbols(const std::string& library) {
    // -D reads the dynamic symbol table, --defined-only drops symbols the library imports, and
    // --demangle gives C++ names as written in the required list below; the path is single-quoted
    // for the shell.
    const std::string command = std::string{LUMORA_NM} + " -D --defined-only --demangle '" + library + "'";
    // pclose as deleter closes the pipe on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe{::popen(command.c_str(), "r"), ::pclose};
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::vector<std::string> names;
    std::string line;
    // Characters are collected until a newline, then the finished line is matched and cleared.
    for (int c = std::fgetc(pipe.get()); c != EOF; c = std::fgetc(pipe.get())) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // "<address> <type> <name>"
        static const std::regex entry{R"(^[0-9a-fA-F]+ \S (.+)$)"};
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            names.push_back(match[1]);
        } else {
            // Any line not of this form, such as an nm warning, fails the test instead of being
            // skipped.
            ADD_FAILURE() << "unexpected nm line: " << line;
        }
        line.clear();
    }
    return names;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

TEST(ExportedSymbols, TheLibraryExportsOnlyItsOwnNamespace) {
    const auto symbols = exportedSymbols(LMP_PLUGIN_API_PATH);
    // Without this check an empty list, for example from nm failing to run, would pass the loop
    // below unchecked.
    ASSERT_FALSE(symbols.empty());
    // A name passes only when it starts with LmpPlugin:: directly or after "typeinfo for ",
    // "typeinfo name for " or "vtable for ", and a non-space character follows the ::.
    const std::regex allowed{R"(^((typeinfo for |typeinfo name for |vtable for )?LmpPlugin::)\S.*$)"};
    for (const auto& symbol : symbols) {
        EXPECT_TRUE(std::regex_match(symbol, allowed)) << "exported: " << symbol;
    }

    // What the server and plug-ins link against is all there.
    const std::string required[] = {
        "LmpPlugin::LogMessage(LmpPlugin::LogLevel, char const*)",
        "LmpPlugin::LogMessage(LmpPlugin::LogLevel, std::",
        "LmpPlugin::GetMessages(int, std::vector<tessel::SystemMessage",
        "LmpPlugin::SystemMessageQueue::SystemMessageQueue(",
        "LmpPlugin::SystemMessageQueue::LogMessage(",
        "LmpPlugin::SystemMessageQueue::GetMessages(",
        "LmpPlugin::IGpuTaskPlugin::IGpuTaskPlugin()",
        "LmpPlugin::IGpuTaskPlugin::~IGpuTaskPlugin()",
        "LmpPlugin::IGpuTaskPlugin::GetImpl()",
        "LmpPlugin::IGpuTaskPlugin::AddParameter_options(",
        "LmpPlugin::IGpuTaskPlugin::SetOutput_boundingBoxList(",
        "LmpPlugin::GpuTaskPluginImpl::SetParameterValue(",
        "LmpPlugin::GpuTaskPluginImpl::GetParameterValue(",
        "LmpPlugin::GpuTaskPluginImpl::GetIOValue(",
        "LmpPlugin::GpuTaskPluginImpl::SetIOValue(",
        "LmpPlugin::GpuTaskPluginImpl::GetParameters(",
        "LmpPlugin::GpuTaskPluginImpl::GetIO(",
        "LmpPlugin::Parameter::GetTooltip[abi:cxx11]() const",
        "LmpPlugin::Parameter::GetValue[abi:cxx11]() const",
        "LmpPlugin::Parameter::GetType() const",
        "LmpPlugin::Parameter::GetName[abi:cxx11]() const",
        "LmpPlugin::IOParameter::GetType() const",
        "LmpPlugin::IOParameter::GetName[abi:cxx11]() const",
        "LmpPlugin::Options::Options(LmpPlugin::Options const&)",
        "typeinfo for LmpPlugin::IGpuTaskPlugin",
        "vtable for LmpPlugin::IGpuTaskPlugin",
    };
    // Entries are prefixes, so those ending in "(" or "std::" match whatever parameter list the
    // demangler spells out.
    for (const auto& prefix : required) {
        EXPECT_TRUE(
            std::any_of(symbols.begin(), symbols.end(), [&](const auto& s) { return startsWith(s, prefix); }))
            << "not exported: " << prefix;
    }
}

// The plug-in's exports are compared with the example plug-in's entry-point names.
TEST(ExportedSymbols, APluginExportsItsThreeEntryPointsOnly) {
    const auto symbols = exportedSymbols(LMP_EXAMPLE_PLUGIN_PATH);
    EXPECT_EQ(std::set<std::string>(symbols.begin(), symbols.end()),
              (std::set<std::string>{"lmp_getVersion", "lmp_instantiatePlugin", "lmp_releasePlugin"}));
    // The set comparison would hide a name listed twice; the size check rules that out.
    EXPECT_EQ(symbols.size(), 3U);
}

} // namespace
