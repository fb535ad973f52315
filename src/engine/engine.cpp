/*
 * Loads one engine library and wraps its exported functions. Load runs Open, which checks the
 * trusted folders, maps the library, resolves and checks the function table, initialises the
 * engine and checks its interface version. Each of those checks throws through Fail after
 * recording a reason. Load catches every exception, logs it and puts the engine's name in front of
 * the reason, so callers always get a TEngine and read loaded() and failure(). Later calls go
 * through CountedCall, which holds a use-count reference and returns 0 unless the engine is loaded
 * and exports the function.
 */
#include "engine/engine.h"

#include <string_view>

#include "base/engine_log.h"
#include "base/xmsg.h"
#include "engine/trusted_folders.h"
#include "job/items.h"
#include "platform/platform.h"

namespace vox {

namespace {

// These texts go only to the engine log through xmsg; the Status reasons carry their own words.
constexpr const char* kCannotLoad = "CANNOT_LOAD_DLL";
constexpr const char* kNotTrusted = "NOT_IN_TRUSTED_FOLDER";
constexpr const char* kUnknownError = "UNKNOWN_ERROR";
constexpr const char* kObsolete = "OBSOLETE";
constexpr const char* kUnexpectedVersion = "UNEXPECTED_VERSION";

// This library's own path, computed once; its address doubles as the module instance that
// engines receive, so it must outlive every engine.
const std::string& OwnPath() {
  static const std::string path = platform::OwnModulePath();
  return path;
}

// The file name as the byte text our log lines carry.
std::string LogName(const std::string& file_name) {
  return platform::AnsiFromPath(file_name);
}

// The reason for a failure that did not come with a text of its own.
std::string LastErrorOr(const char* fallback) {
  std::string text = platform::SystemErrorText(platform::LastSystemError());
  // An empty system text yields the fallback, so the log line never ends in a bare ": ".
  return text.empty() ? fallback : text;
}

// The loader's text without the file name it may begin with (the reason's subject names it).
std::string LoaderText(const std::string& file_name) {
  std::string text = platform::LastLibraryError();
  const std::string prefix = file_name + ": ";
  // With load path "/x/y.eng", a loader text "/x/y.eng: invalid ELF header" becomes "invalid ELF
  // header"; a text without that exact prefix is kept whole.
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

template <typename Fn>
Fn As(void* address) {
  return reinterpret_cast<Fn>(address);
}

}  // namespace

void* EngineModuleInstance() {
  // The const is cast away only to fit the void* return; the pointer stays valid for the process
  // because the string is a function-local static.
  return const_cast<char*>(OwnPath().c_str());
}

std::unique_ptr<TEngine> TEngine::Load(const std::string& path) {
  std::unique_ptr<TEngine> engine(new TEngine(path));
  const std::string subject = "engine '" + LogName(path) + "'";
  try {
    engine->Open();
  } catch (const xmsg& failure) {
    // ReportFailure writes its two log lines in every handler, including when Fail has already set
    // failure_.
    engine->ReportFailure(failure.text());
    // Our own checks set the reason before they throw; anything else came from the engine.
    if (engine->failure_.ok())
      engine->failure_ = Status::Failure("raised an exception while loading: " + failure.text());
  } catch (const std::exception& e) {
    engine->ReportFailure(LastErrorOr(kUnknownError));
    engine->failure_ =
        Status::Failure(std::string("raised an exception while loading: ") + e.what());
  } catch (...) {
    // Whatever the engine threw, the system's last error is the best reason we have.
    engine->ReportFailure(LastErrorOr(kUnknownError));
    engine->failure_ = Status::Failure("raised an unknown exception while loading");
  }
  // About leaves an ok status ok, so a loaded engine keeps an ok failure().
  engine->failure_ = engine->failure_.About(subject);
  return engine;
}

TEngine::~TEngine() {
  // Only a mapped library gets the unload line, because an engine whose mapping failed has nothing
  // to release.
  if (library_ == nullptr) return;
  try {
    Message(0, (LogName(file_name_) + ": unload").c_str());
  } catch (...) {
    // Losing the log line must not keep the library mapped.
  }
  platform::UnloadLibrary(library_);
}

void TEngine::Open() {
  std::string load_path;
  // The trust check runs before anything is mapped, and the library mapped below is load_path, the
  // path the check resolved.
  if (Status trusted = CheckTrustedLibrary(file_name_, load_path); !trusted)
    Fail(kNotTrusted, trusted);
  library_ = platform::LoadLibrary(load_path);
  if (library_ == nullptr) {
    const std::string log_text = platform::LastLibraryError();
    const std::string loader_text = LoaderText(load_path);
    Fail(log_text.empty() ? kCannotLoad : log_text,
         !platform::Files().Exists(file_name_)
             ? Status::Failure("not found")
             : Status::Failure("not a loadable library: " +
                               (loader_text.empty() ? std::string(kCannotLoad) : loader_text)));
  }
  ResolveTable();
  CheckRequiredFunctions();
  InitialiseEngine();
  CheckVersion();
  Message(0, (LogName(file_name_) + ": load").c_str());
  // loaded_ is set only after every step above has succeeded, so a throw leaves counted calls
  // returning 0 while the library may stay mapped.
  loaded_ = true;
}

void TEngine::Fail(const std::string& log_text, const Status& reason) {
  // failure_ is set before the throw so that Load's xmsg handler can tell these checks apart from
  // an xmsg raised by the engine.
  failure_ = reason;
  throw xmsg(log_text);
}

void* TEngine::Resolve(const char* name) const {
  // Libraries may export each name with or without its underscore; the bare form wins.
  std::string_view full(name);
  // For "_eng_SetParam" the bare "eng_SetParam" is tried first, and the underscored name only when
  // the bare one is not exported.
  if (full.starts_with('_')) {
    if (void* address = platform::ResolveSymbol(library_, name + 1)) return address;
  }
  return platform::ResolveSymbol(library_, name);
}

void TEngine::ResolveTable() {
  init_engine_ = Resolve(kInitEngineName);
  init_engine_dll_ = Resolve(kInitEngineDllName);
  for (size_t i = 0; i < kEngineFunctionCount; ++i)
    table_[i] = Resolve(kEngineFunctionNames[i]);
}

void TEngine::CheckRequiredFunctions() {
  for (EngineFunction f : kRequiredEngineFunctions) {
    if (function(f) != nullptr) continue;
    // The + 1 drops the name's first character in both the log text and the reason.
    const char* name = EngineFunctionName(f) + 1;
    Fail(std::string("INVALID_ENGINE ") + name,
         Status::Failure(std::string("missing entry point ") + name));
  }
}

void TEngine::InitialiseEngine() const {
  if (init_engine_ != nullptr) {
    // An engine that exports both initialisers is given only the module instance.
    As<vox_eng_InitEngine>(init_engine_)(EngineModuleInstance());
  } else if (init_engine_dll_ != nullptr) {
    const std::string path = platform::AnsiFromPath(OwnPath());
    As<vox_eng_InitEngineDLL>(init_engine_dll_)(path.c_str());
  }
}

void TEngine::CheckVersion() {
  const int32_t version =
      As<vox_eng_GetEngineVOXVersion>(function(EngineFunction::kGetEngineVOXVersion))();
  if (version == VOX_ENGINE_INTERFACE_VERSION) return;
  // For example, an engine reporting 3 where 4 is expected logs OBSOLETE with the reason
  // "interface version 3, expected 4"; a higher number logs UNEXPECTED_VERSION.
  Fail(version < VOX_ENGINE_INTERFACE_VERSION ? kObsolete : kUnexpectedVersion,
       Status::Failure("interface version " + std::to_string(version) + ", expected " +
                       std::to_string(VOX_ENGINE_INTERFACE_VERSION)));
}

void TEngine::ReportFailure(const std::string& error) const {
  const std::string name = LogName(file_name_);
  Message(0, ("EXCEPTION: " + name + ": " + error).c_str());
  Message(0, (name + ": " + error).c_str());
}

template <typename Fn, typename... Args>
uint32_t TEngine::CountedCall(EngineFunction f, Args... args) {
  // The reference is taken before the loaded test, so use_count rises for the call's duration even
  // when the call returns 0.
  EngineRef hold(this);
  if (!loaded_) return 0;
  Fn fn = As<Fn>(function(f));
  if (fn == nullptr) return 0;
  return static_cast<uint32_t>(fn(args...));
}

uint32_t TEngine::GetParamBlockSize() {
  return CountedCall<vox_eng_GetParamBlockSize>(EngineFunction::kGetParamBlockSize);
}

uint32_t TEngine::InitParamBlock(ParamBlock& block) {
  auto* header = reinterpret_cast<ParameterBlock*>(block.data());
  return CountedCall<vox_eng_InitParamBlock>(EngineFunction::kInitParamBlock, header);
}

uint32_t TEngine::EnumParamName(vox_EnumParamCallback callback, void* context) {
  return CountedCall<vox_eng_EnumParamName>(EngineFunction::kEnumParamName, callback, context);
}

uint32_t TEngine::SetParam(ParamBlock& block, const char* name, const char* value) {
  auto* header = reinterpret_cast<ParameterBlock*>(block.data());
  return CountedCall<vox_eng_SetParam>(EngineFunction::kSetParam, header, name, value);
}

uint32_t TEngine::ProcessGroup(vox_ThreadContext* context) {
  return CountedCall<vox_eng_ProcessGroup>(EngineFunction::kProcessGroup, context);
}

uint32_t TEngine::ProcessGroupMT(vox_ThreadContext* context) {
  return CountedCall<vox_eng_ProcessGroupMT>(EngineFunction::kProcessGroupMT, context);
}

uint32_t TEngine::ProcessOccupation(vox_ThreadContext* context) {
  return CountedCall<vox_eng_ProcessOccupation>(EngineFunction::kProcessOccupation, context);
}

uint32_t TEngine::BreakProcess() {
  return CountedCall<vox_eng_BreakProcess>(EngineFunction::kBreakProcess);
}

Status LoadEngineInto(std::unique_ptr<TEngine>& holder, const std::string& path) {
  // Resetting first destroys the old engine, which writes its unload line and unmaps it, before
  // the new library is loaded.
  holder.reset();
  holder = TEngine::Load(path);
  return holder->failure();
}

}  // namespace vox
