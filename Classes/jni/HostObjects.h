#pragma once

// Reading the host's objects and calling it back: what several of the bridge's
// native classes share. Host threads (or a natively attached one for callbacks).
#include <jni.h>

#include <string>

namespace HostObjects {

// JNI class path of the host's sound-change class, which receives "changeSoundFinish".
extern const char* const kChangeSoundClass;

// The String field "filepath" of an audio item; false (exception cleared) when the
// element is null or its class has no such field. A null value reads as "".
bool readFilePath(JNIEnv* env, jobject item, std::string& path);

// The long field `name` of an audio item; false (exception cleared) when missing.
bool readLongField(JNIEnv* env, jobject item, const char* name, jlong& value);

// What a native may use of a host buffer: the host's count, but never past the
// `available` elements the array or direct buffer really holds (0 for a negative count).
inline jlong boundedCount(jlong requested, jlong available) {
    return requested < 0 ? 0 : (requested < available ? requested : available);
}

// A Java exception thrown by a host callback must not reach the next JNI call:
// cleared here, and logged (WARNING) with the callback's name.
void clearCallbackException(JNIEnv* env, const char* callback);

}  // namespace HostObjects
