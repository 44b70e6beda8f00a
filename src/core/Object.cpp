#include "core/Object.h"

#include <sys/random.h>

#include <cstring>
#include <ctime>

#include <lua.hpp>

#include "core/LuaApiExt.h"

namespace GCore {

bool g_shuttingDown = false;
int64_t g_liveObjects = 0;
Object* g_currentSelf = nullptr;

namespace {
constexpr lua_Integer kTokenSlot = 1;

// Drawn once per process; scripts never see it, so they cannot forge a mark
// even knowing a block's address.
uintptr_t RandomSecret() {
  uintptr_t secret = 0;
  if (getrandom(&secret, sizeof(secret), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(secret))) {
    secret = reinterpret_cast<uintptr_t>(&secret) ^ static_cast<uintptr_t>(time(nullptr)) * 0x9E3779B97F4A7C15u;
  }
  return secret;
}
}  // namespace

const char kEngineMetatableToken = 0;
const uintptr_t kMarkSecret = RandomSecret();

uint32_t KeyHash(const char* key) {
  uint32_t h = 0;
  for (const char* p = key; *p; ++p) {
    h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  }
  return h & 0x7FFFFFFFu;
}

int LuaGcObject(lua_State* L) {
  // Scripts reach this function too (getmetatable(o).__gc), with any value.
  Object* object = ToObject(L, 1);
  if (!object) return 0;
  // Native holders pin what they hold, so the collector meets a held object
  // only while its state closes. A script's call on one is refused: the
  // object lives on until its holders let go and the collector takes it.
  if (object->count > 0 && !lua_isfinalizing(L)) return 0;
  object->~Object();
  // A bare shell keeps a second __gc call harmless and reads as destroyed.
  new (object) RefObject();
  return 0;
}

void NewClassMetatable(lua_State* L, const ClassInfo* record, lua_CFunction index,
                       lua_CFunction newindex) {
  luaL_newmetatable(L, record->name);
  lua_pushcfunction(L, index);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, newindex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, LuaGcObject);
  lua_setfield(L, -2, "__gc");
  lua_pushlightuserdata(L, const_cast<char*>(&kEngineMetatableToken));
  lua_rawseti(L, -2, kTokenSlot);
}

lua_State* MainState(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  return main;
}

}  // namespace GCore

const GCore::ClassInfo Object::classInfo = {"Object", nullptr};

Object::Object() { ++GCore::g_liveObjects; }

Object::~Object() {
  --GCore::g_liveObjects;
  if (GCore::g_currentSelf == this) GCore::g_currentSelf = nullptr;
}

void Object::Retain() {
  ++count;
  if (ref < 1 && state) {
    lua_pushuserdata(state, this);
    ref = luaL_ref(state, LUA_REGISTRYINDEX);
  }
}

void Object::Release() {
  if (ref > 0 && state) luaL_unref(state, LUA_REGISTRYINDEX, ref);
  ref = -1;
  if (GCore::g_shuttingDown) {
    this->~Object();
    new (this) RefObject();
  }
}
