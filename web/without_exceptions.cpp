// The runtime of C++ throws for a module built without exception handling (clang 14 has none
// for WebAssembly): a throw ends the module's run. The page catches the trap, shows the
// reason and drops the instance. The live game meets no throw on any road a player can take
// (its errors come back as values); a replay script that does not read ends this way.

#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "app/game_form.h"
#include "replay/replay_script.h"
#include "web/browser_imports.h"

namespace {

// The reason a thrown object gives, for the types the shared code throws.
std::string Reason(void* thrown, const std::type_info& type) {
    using pokoran::CoinFileError;
    using pokoran::replay::ScriptError;
    using pokoran::platform::PlayerError;
    if (type == typeid(ScriptError)) {
        return static_cast<ScriptError*>(thrown)->what();
    }
    if (type == typeid(CoinFileError)) {
        return static_cast<CoinFileError*>(thrown)->what();
    }
    if (type == typeid(PlayerError)) {
        return static_cast<PlayerError*>(thrown)->what();
    }
    if (type == typeid(std::runtime_error)) {
        return static_cast<std::runtime_error*>(thrown)->what();
    }
    if (type == typeid(std::invalid_argument)) {
        return static_cast<std::invalid_argument*>(thrown)->what();
    }
    return std::string("an error of type ") + type.name();
}

}  // namespace

extern "C" {

void* __cxa_allocate_exception(std::size_t size) noexcept {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        __builtin_trap();
    }
    return memory;
}

[[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*)(void*)) {
    const std::string reason = Reason(thrown, *type);
    PokoranFail(reason.data(), reason.size());
    __builtin_trap();
}
}
