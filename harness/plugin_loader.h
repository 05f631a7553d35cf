// Matchers from outside: shared libraries speaking include/velmark/plugin.h,
// loaded at run time and run behind the same CPatternMatcher interface as the
// built-in algorithms.
//
//   std::shared_ptr<CPluginLibrary> lib = CPluginLibrary::Load(path, error);
//   CPluginMatcher m(lib);              // a CPatternMatcher like any other
//
// Load refuses, with "PATH: cause", a file that cannot be loaded, exports no
// descriptor, speaks another interface version (both versions named) or
// declares nonsense (an empty or malformed name, an unknown position, order
// or coverage, a missing function, bounds that exclude every key). A plugin
// that misbehaves while it runs (reports an index it was not given or a
// position outside the text) has its scan stopped and the fault kept; a
// crash or a hang is contained only by running it isolated (--isolate).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "include/velmark/plugin.h"

class CPluginLibrary {
public:
    static std::shared_ptr<CPluginLibrary> Load(const std::string& path, std::string& error);
    ~CPluginLibrary();
    CPluginLibrary(const CPluginLibrary&) = delete;
    CPluginLibrary& operator=(const CPluginLibrary&) = delete;

    const velmark_plugin& Descriptor() const { return *m_desc; }
    std::string Name() const { return m_desc->name; }
    const std::string& Path() const { return m_path; }
    const std::string& Sha256() const { return m_sha256; }

private:
    CPluginLibrary() = default;
    void* m_handle = nullptr;
    const velmark_plugin* m_desc = nullptr;
    std::string m_path, m_sha256;
};

// Loads the plugin at path and adds it to the registry as an algorithm after
// the built-ins (its row: the plugin's name, the sets it declared, what and in
// which order it reports, its path and sha256). Its id, or -1 with error
// ("PATH: cause") when it cannot be loaded or its name is already taken. A
// path loaded before gives the id it got then.
AlgorithmId LoadPluginAlgorithm(const std::string& path, std::string& error);

// The paths VELMARK_PLUGINS names (a colon-separated list; empty entries
// passed over).
std::vector<std::string> PluginPathsFromEnvironment();

// Checks a descriptor as Load does: "" when sound, else the cause.
std::string DescriptorProblem(const velmark_plugin* desc);

class CPluginMatcher : public CPatternMatcher {
public:
    explicit CPluginMatcher(std::shared_ptr<CPluginLibrary> library);
    ~CPluginMatcher() override;

    // The plugin's init over a copy of the keywords (kept until the state is
    // freed, as the interface promises); its memory figure, capped at the
    // largest int, or -1 with InitError set. A set outside the bounds the
    // plugin declared is refused here, without calling it.
    int Init(int count, int* lengths, unsigned char** patterns) override;
    // The plugin's scan; reports go to callback with the plugin's positions.
    // Returns 0, or -1 when the plugin failed or misbehaved (Fault says how).
    int Scan(unsigned char* text, int length, MatchCallback callback, void* userData) override;

    std::string Name() const { return m_library->Name(); }
    const std::string& InitError() const { return m_initError; }
    const std::string& Fault() const { return m_fault; }

private:
    static int OnMatch(void* user, uint32_t index, uint64_t position);

    std::shared_ptr<CPluginLibrary> m_library;
    void* m_state = nullptr;
    bool m_ready = false;
    std::vector<std::string> m_keys;
    std::vector<const unsigned char*> m_keyPtrs;
    std::vector<uint32_t> m_keyLens;
    std::string m_initError, m_fault;
};
