package com.tavo.stagekit;

import java.nio.ByteBuffer;

/**
 * An MP3 encoder (LAME) writing one file from pushed 16-bit PCM, on the calling thread.
 * One thread at a time per handle.
 */
public final class NativeEncodeMp3 {
    static {
        TavoLibrary.load();
    }

    private NativeEncodeMp3() {}

    /**
     * Opens the MP3 file and prepares the encoder.
     *
     * @param inSampleRate sample rate of the pushed PCM, in Hz
     * @param channels 1 or 2
     * @param outSampleRate sample rate of the MP3, in Hz
     * @param bitrate kbit/s, one of MP3's bit rates at that rate
     * @param quality 0 (best) to 9 (fastest)
     * @param path the MP3 file to write
     * @return the handle, to be closed with {@link #nativeCloseMp3Encoder} exactly once
     */
    public static native long nativePrepareMp3Encoder(int inSampleRate, int channels, int outSampleRate, int bitrate,
                                                      int quality, String path);

    /**
     * Encodes little-endian 16-bit samples given as bytes.
     *
     * @param handle the encoder
     * @param pcm the samples
     * @param length bytes to encode (at most the array's length)
     */
    public static native void nativeEncodeMp3Byte(long handle, byte[] pcm, int length);

    /**
     * Encodes 16-bit samples.
     *
     * @param handle the encoder
     * @param pcm the samples
     * @param count samples to encode (at most the array's length)
     */
    public static native void nativeEncodeMp3Short(long handle, short[] pcm, int count);

    /**
     * Encodes little-endian 16-bit samples from a direct buffer.
     *
     * @param handle the encoder
     * @param pcm a direct buffer holding the samples
     * @param length bytes to encode (at most the buffer's capacity)
     * @return the MP3 bytes produced, negative on an encoder error
     */
    public static native int nativeEncodeMp3BF(long handle, ByteBuffer pcm, int length);

    /**
     * Writes the last frames and the info tag, closes the file and frees the handle.
     *
     * @param handle the encoder; 0 is ignored
     */
    public static native void nativeCloseMp3Encoder(long handle);
}
