package com.tavo.stagekit;

import java.nio.ByteBuffer;

/**
 * A push resampler: interleaved PCM pushed block by block is converted (rate,
 * channels, sample format) on a worker thread into a WAV file and, optionally, an MP3.
 * Sample formats are FFmpeg's (1 = signed 16-bit).
 */
public final class NativeAudioTranscode {
    static {
        TavoLibrary.load();
    }

    private NativeAudioTranscode() {}

    /**
     * mp3Path may be empty; returns the handle, to be ended exactly once, or 0 when the
     * formats cannot be set up (not 16-bit, a conversion or an MP3 of more than two
     * channels, a rate of 0). Equal rates and channel counts pass any channel count through.
     */
    public static native long nativeInitResampler(String mp3Path, String wavPath, int inChannels, int inSampleRate,
                                                  int inSampleFormat, int outChannels, int outSampleRate,
                                                  int outSampleFormat, float volume);
    /** The gain is applied to the array in place. */
    public static native void nativePushAudioData(long handle, byte[] data, int length, float volume);
    public static native void nativePushAudioDataShort(long handle, short[] data, int count, float volume);
    /** data must be a direct buffer. */
    public static native void nativePushAudioDataBF(long handle, ByteBuffer data, int length, float volume);
    /** Writes everything pushed so far, closes the files and frees the handle; 0 is ignored. */
    public static native void endResample(long handle);
}
