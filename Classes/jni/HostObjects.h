#pragma once

// Reading the host's objects and calling it back: what several of the bridge's
// native classes share. Host threads (or a natively attached one for callbacks).
#include <jni.h>

#include <string>
#include <type_traits>

namespace HostObjects {

// JNI class path of the host's sound-change class, which receives "changeSoundFinish".
extern const char* const kChangeSoundClass;

// The String field "filepath" of an audio item; false (exception cleared) when the
// element is null or its class has no such field. A null value reads as "".
bool readFilePath(JNIEnv* env, jobject item, std::string& path);

// The long field `name` of an audio item; false (exception cleared) when missing.
bool readLongField(JNIEnv* env, jobject item, const char* name, jlong& value);

// Native handles: a worker object's address as Java's long; 0 means none. The Java
// side owns the object from its create native to its release native.
template <typename T>
jlong toHandle(T* object) {
    return reinterpret_cast<jlong>(object);
}
template <typename T>
T* fromHandle(jlong handle) {
    return reinterpret_cast<T*>(handle);
}

// What a native may use of a host buffer: the host's count, but never past the
// `available` elements the array or direct buffer really holds (0 for a negative count).
inline jlong boundedCount(jlong requested, jlong available) {
    return requested < 0 ? 0 : (requested < available ? requested : available);
}

// The elements of a Java byte[] or short[] for one native call, at most `requested`
// of them (see boundedCount); copied back and released (mode 0) when it goes.
inline jbyte* getElements(JNIEnv* env, jbyteArray array) { return env->GetByteArrayElements(array, nullptr); }
inline jshort* getElements(JNIEnv* env, jshortArray array) { return env->GetShortArrayElements(array, nullptr); }
inline void releaseElements(JNIEnv* env, jbyteArray array, jbyte* data) { env->ReleaseByteArrayElements(array, data, 0); }
inline void releaseElements(JNIEnv* env, jshortArray array, jshort* data) {
    env->ReleaseShortArrayElements(array, data, 0);
}

template <typename Array>
class ArrayElements {
public:
    using Element = std::remove_pointer_t<decltype(getElements(nullptr, Array{}))>;

    ArrayElements(JNIEnv* env, Array array, jlong requested)
        : m_env(env),
          m_array(array),
          m_data(array ? getElements(env, array) : nullptr),
          m_count(m_data ? static_cast<int>(boundedCount(requested, env->GetArrayLength(array))) : 0) {}
    ~ArrayElements() {
        if (m_data) releaseElements(m_env, m_array, m_data);
    }
    ArrayElements(const ArrayElements&) = delete;
    ArrayElements& operator=(const ArrayElements&) = delete;

    explicit operator bool() const { return m_data != nullptr; }
    Element* data() const { return m_data; }
    int count() const { return m_count; }

private:
    JNIEnv* m_env;
    Array m_array;
    Element* m_data;
    int m_count;
};

// A direct java.nio buffer's memory (null for a heap buffer) and at most `requested`
// of its bytes.
struct DirectBytes {
    DirectBytes(JNIEnv* env, jobject buffer, jlong requested)
        : data(buffer ? static_cast<unsigned char*>(env->GetDirectBufferAddress(buffer)) : nullptr),
          count(data ? static_cast<int>(boundedCount(requested, env->GetDirectBufferCapacity(buffer))) : 0) {}
    unsigned char* data;
    int count;
};

}  // namespace HostObjects
