/*
 * Gives native code a JNIEnv on whichever thread it runs, finds static Java methods for it and
 * converts text between UTF-8 and Java's UTF-16. setJavaVM has to run first: until then getEnv
 * returns null and getStaticMethodInfo fails. A method lookup tries the classes kept by
 * cacheClass, then falls back to FindClass on the calling thread. The class cache is shared
 * between threads under one mutex, and the VM pointer is atomic.
 */
#include "JniHelper.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <mutex>

namespace engine {
namespace {

std::atomic<JavaVM*> g_vm{nullptr};
// Non-null only on threads that getEnv attached. A pthread key's destructor runs at thread exit
// just for non-null values, so threads started by Java are not detached from here.
pthread_key_t g_detachKey;
pthread_once_t g_detachKeyOnce = PTHREAD_ONCE_INIT;

// Runs on the exiting thread itself, as it must: DetachCurrentThread acts on its caller.
void detachCurrentThread(void*) {
    if (JavaVM* vm = g_vm.load()) vm->DetachCurrentThread();
}

void makeDetachKey() { pthread_key_create(&g_detachKey, detachCurrentThread); }

// Host classes kept for the life of the process (global references) and the
// static method ids found on them, keyed by "name signature".
struct CachedClass {
    // Set once by cacheClass and never replaced or deleted, so a copy taken under the lock stays
    // valid after the lock is released.
    jclass global = nullptr;
    std::map<std::string, jmethodID> staticMethods;
};
std::mutex g_classCacheMutex;
std::map<std::string, CachedClass>& classCache() {
    static auto* cache = new std::map<std::string, CachedClass>;  // outlives every thread that calls back
    return *cache;
}

// A local reference to a cached class and its method id (looked up and kept on
// first use); false when the class is not cached or has no such method. The lock
// is not held across JNI calls: a method lookup may run the class's initialiser.
bool findCachedStaticMethod(JNIEnv* env, const char* classPath, const char* method, const char* signature,
                            jclass& localClass, jmethodID& id) {
    // The signature is part of the key because Java methods can be overloaded: "open (I)V" and
    // "open (J)V" have different ids.
    const std::string key = std::string(method) + " " + signature;
    jclass global = nullptr;
    id = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_classCacheMutex);
        auto found = classCache().find(classPath);
        if (found == classCache().end()) return false;
        global = found->second.global;
        auto known = found->second.staticMethods.find(key);
        if (known != found->second.staticMethods.end()) id = known->second;
    }
    // Two threads may both miss and look up the same method. They get the same id, and the second
    // emplace changes nothing.
    if (!id) {
        id = env->GetStaticMethodID(global, method, signature);
        if (!id) {
            // A failed lookup leaves a Java exception pending, and getStaticMethodInfo goes on to
            // call FindClass, which must not run with one pending.
            env->ExceptionClear();
            return false;
        }
        std::lock_guard<std::mutex> lock(g_classCacheMutex);
        classCache()[classPath].staticMethods.emplace(key, id);
    }
    // A fresh local reference lets the caller delete classID the same way on both lookup paths,
    // without touching the cached global.
    localClass = static_cast<jclass>(env->NewLocalRef(global));
    return localClass != nullptr;
}

// The class, loaded but not initialised. FindClass would run its initialiser, and from
// JNI_OnLoad that waits for a host thread already inside that initialiser, which itself
// waits for the library's load to finish. Finding the class's array type loads the class
// through the same class loader, and array types initialise nothing.
jclass findClassUninitialised(JNIEnv* env, const char* classPath) {
    // For example, "a/b/C" becomes "[La/b/C;".
    const std::string arrayPath = std::string("[L") + classPath + ";";
    jclass arrayClass = env->FindClass(arrayPath.c_str());
    if (!arrayClass) return nullptr;
    jclass classClass = env->GetObjectClass(arrayClass);
    jmethodID componentType = env->GetMethodID(classClass, "getComponentType", "()Ljava/lang/Class;");
    auto found = componentType ? static_cast<jclass>(env->CallObjectMethod(arrayClass, componentType)) : nullptr;
    // After an exception the returned value means nothing. DeleteLocalRef is one of the few JNI
    // calls allowed while an exception is pending, so the clean-up below can still run.
    if (env->ExceptionCheck()) found = nullptr;  // the caller clears it
    env->DeleteLocalRef(classClass);
    env->DeleteLocalRef(arrayClass);
    return found;
}

// The first byte carries the length and the top bits, each later byte six more bits: U+20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void JniHelper::setJavaVM(JavaVM* vm) { g_vm.store(vm); }

JavaVM* JniHelper::getJavaVM() { return g_vm.load(); }

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = g_vm.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    const jint got = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (got == JNI_OK) return env;
    // Only a detached thread can be helped by attaching; other errors, such as an unsupported JNI
    // version, give null.
    if (got != JNI_EDETACHED) return nullptr;
    // Linux thread names hold at most 15 characters and a terminator. The zero fill leaves an
    // empty name if the call fails.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    JavaVMAttachArgs args{JNI_VERSION_1_6, name, nullptr};
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    // Several threads may attach at once, but the key is created a single time, and before
    // pthread_setspecific uses it.
    pthread_once(&g_detachKeyOnce, makeDetachKey);
    // The destructor ignores the stored value; it only has to be non-null for the destructor to
    // run.
    pthread_setspecific(g_detachKey, env);
    return env;
}

bool JniHelper::cacheClass(JNIEnv* env, const char* classPath) {
    if (!env || !classPath) return false;
    jclass local = findClassUninitialised(env, classPath);
    if (!local) {
        env->ExceptionClear();
        return false;
    }
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!global) return false;
    std::lock_guard<std::mutex> lock(g_classCacheMutex);
    CachedClass& cached = classCache()[classPath];
    // On a repeated call the first reference wins, since other threads may already have copied it
    // out of the map.
    if (cached.global) {
        env->DeleteGlobalRef(global);  // already kept
    } else {
        cached.global = global;
    }
    return true;
}

// Fills info only on success; when it returns false, info is left as it was.
bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* method,
                                    const char* signature) {
    JNIEnv* env = getEnv();
    if (!env || !classPath || !method || !signature) return false;
    jclass cachedClass = nullptr;
    jmethodID cachedId = nullptr;
    if (findCachedStaticMethod(env, classPath, method, signature, cachedClass, cachedId)) {
        info.env = env;
        info.classID = cachedClass;
        info.methodID = cachedId;
        return true;
    }
    // Results of this path are not cached, so the search is repeated on every call.
    jclass cls = env->FindClass(classPath);
    if (!cls) {
        env->ExceptionClear();
        return false;
    }
    jmethodID id = env->GetStaticMethodID(cls, method, signature);
    if (!id) {
        env->ExceptionClear();
        // A native thread may not return to Java for a long time, and until then nothing else
        // frees its local references.
        env->DeleteLocalRef(cls);
        return false;
    }
    info.env = env;
    info.classID = cls;
    info.methodID = id;
    return true;
}

std::u16string JniHelper::utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) { cp = b; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else { out += u'\uFFFD'; ++i; continue; }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            // The bounds test comes first, so a sequence cut off by the end of the string is not
            // read past it.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) { valid = false; break; }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Only one byte is skipped after a bad sequence, so a good character behind it survives:
        // C3 41 gives U+FFFD and then "A".
        if (!valid || cp > 0x10FFFF) { out += u'\uFFFD'; ++i; continue; }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top
            // bits 0x3D give D83D and low ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string JniHelper::utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    // Enough for the worst case: one UTF-16 unit takes at most three bytes, and a surrogate pair
    // takes four for its two units.
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
            // The reverse of the split in utf8ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The low half is then skipped.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // unpaired surrogate
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string JniHelper::jstring2string(JNIEnv* env, jstring text) {
    if (!env || !text) return "";
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) return "";
    // The length is passed because the characters need not end in a zero. The copy lets the Java
    // buffer be released before converting.
    std::u16string utf16(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return utf16ToUtf8(utf16);
}

jstring JniHelper::newStringUTF(JNIEnv* env, const std::string& utf8) {
    if (!env) return nullptr;
    const std::u16string utf16 = utf8ToUtf16(utf8);
    // NewString takes a length, so zero characters inside the text are kept.
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

}  // namespace engine
