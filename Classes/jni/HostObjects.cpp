/*
 * Reads fields of the host's audio items by name, looking the field id up through JNI on each call
 * and reporting a missing one as false.
 */
#include "jni/HostObjects.h"

#include "engine/platform/JniHelper.h"

namespace HostObjects {

const char* const kChangeSoundClass = "com/tavo/stagekit/NativeChangeSound";

namespace {

// The field's id on the item's own class (a host subclass may add fields), or null.
jfieldID findField(JNIEnv* env, jobject item, const char* name, const char* signature) {
    if (!item) return nullptr;
    jclass cls = env->GetObjectClass(item);
    if (!cls) return nullptr;
    jfieldID id = env->GetFieldID(cls, name, signature);
    // A failed GetFieldID leaves a Java exception pending, and most JNI calls are forbidden until
    // it is cleared.
    if (!id) env->ExceptionClear();
    env->DeleteLocalRef(cls);
    return id;
}

}  // namespace

bool readFilePath(JNIEnv* env, jobject item, std::string& path) {
    jfieldID id = findField(env, item, "filepath", "Ljava/lang/String;");
    if (!id) return false;
    auto text = static_cast<jstring>(env->GetObjectField(item, id));
    path = engine::JniHelper::jstring2string(env, text);
    // Callers read whole arrays in one native call, so without this the local references would
    // pile up until that call returns.
    if (text) env->DeleteLocalRef(text);
    return true;
}

bool readLongField(JNIEnv* env, jobject item, const char* name, jlong& value) {
    jfieldID id = findField(env, item, name, "J");
    if (!id) return false;
    value = env->GetLongField(item, id);
    return true;
}

}  // namespace HostObjects
