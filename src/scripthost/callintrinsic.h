// Native code calling the scripting language by name: a built-in function of the
// expression language, or a handler a loaded script publishes as "Script:Handler" (the
// deferred asset import hands its file to "VADevev:DoAssetImport" this way).
#pragma once

#include <span>

#include "platform/mactypes.h"

class Value;
struct tValue;

// The most arguments a call takes; a call with more (or a negative count) calls nothing
// and is logged.
inline constexpr int kMaxIntrinsicArguments = 16;

// Looks the name up in gNameTable and its chain and calls what it finds with the arguments
// made script values, in order. The result is the caller's, preset: it stays as it was
// when the name is not found ("Function not found: name" is logged) or names something
// that is neither a built-in nor a handler. The values made are freed after the call.
void CallIntrinsic(ConstStringPtr name, tValue* result, std::span<const Value* const> arguments);
// The same with `count` arguments following, each a const Value*.
void CallIntrinsic(ConstStringPtr name, tValue* result, int count, ...);
