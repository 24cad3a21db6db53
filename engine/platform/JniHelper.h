#pragma once

#include <jni.h>

#include <string>

namespace engine {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;   // local reference: the caller deletes it
    jmethodID methodID = nullptr;
};

// The Java VM the library was loaded into, and the conversions the bridge needs.
// Without a VM (native tests, the command-line program) every lookup fails
// quietly, so host callbacks are skipped.
class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // The JNI environment of the calling thread, attaching a native thread on
    // first use, as a daemon thread under its thread name, so a VM can exit while
    // the library's threads live; the thread is detached again when it exits.
    // Null without a VM.
    static JNIEnv* getEnv();

    // Keeps a global reference to a host class, found now with the class loader of
    // the calling thread (call it from JNI_OnLoad: on Android a natively attached
    // thread sees only the system class loader). The class is loaded, not
    // initialised: its initialiser may be waiting for this very library load on
    // another thread. False, with the exception cleared, when the class is
    // missing. Any thread.
    static bool cacheClass(JNIEnv* env, const char* classPath);

    // Finds a static method by class path ("a/b/C"), name and signature: cached
    // classes and their method ids first, otherwise looked up now. A missing
    // class or method clears the pending Java exception and returns false.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* classPath, const char* method,
                                    const char* signature);

    // Java strings are UTF-16; these go through UTF-16 so characters outside the
    // BMP survive (JNI's own "modified UTF-8" would mangle them).
    static std::string jstring2string(JNIEnv* env, jstring text);
    static jstring newStringUTF(JNIEnv* env, const std::string& utf8);

    static std::u16string utf8ToUtf16(const std::string& utf8);
    static std::string utf16ToUtf8(const std::u16string& utf16);
};

}  // namespace engine
