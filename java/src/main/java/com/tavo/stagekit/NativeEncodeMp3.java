package com.tavo.stagekit;

import java.nio.ByteBuffer;

/** An MP3 encoder writing one file from pushed 16-bit PCM. One thread at a time per handle. */
public final class NativeEncodeMp3 {
    static {
        TavoLibrary.load();
    }

    private NativeEncodeMp3() {}

    /** quality 0 (best) to 9 (fastest); returns the handle, to be closed exactly once. */
    public static native long nativePrepareMp3Encoder(int inSampleRate, int channels, int outSampleRate, int bitrate,
                                                      int quality, String path);
    /** length in bytes (little-endian 16-bit samples). */
    public static native void nativeEncodeMp3Byte(long handle, byte[] pcm, int length);
    public static native void nativeEncodeMp3Short(long handle, short[] pcm, int count);
    /** pcm must be a direct buffer; returns the MP3 bytes produced, negative on an encoder error. */
    public static native int nativeEncodeMp3BF(long handle, ByteBuffer pcm, int length);
    /** Writes the last frames and closes the file; 0 is ignored. */
    public static native void nativeCloseMp3Encoder(long handle);
}
