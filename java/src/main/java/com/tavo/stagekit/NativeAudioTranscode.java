package com.tavo.stagekit;

import java.nio.ByteBuffer;

/**
 * A push resampler: interleaved PCM pushed block by block is converted (rate,
 * channels, sample format) on a worker thread of the library into a WAV file and,
 * optionally, an MP3. Sample formats are FFmpeg's numbers (1 = signed 16-bit). A
 * handle is used by one thread at a time.
 */
public final class NativeAudioTranscode {
    static {
        TavoLibrary.load();
    }

    private NativeAudioTranscode() {}

    /**
     * Creates a resampler and starts its worker thread.
     *
     * @param mp3Path the MP3 to write as well, or an empty string for none
     * @param wavPath the WAV file to write
     * @param inChannels channels of the pushed PCM
     * @param inSampleRate sample rate of the pushed PCM, in Hz
     * @param inSampleFormat FFmpeg sample format of the pushed PCM
     * @param outChannels channels of the output
     * @param outSampleRate sample rate of the output, in Hz
     * @param outSampleFormat FFmpeg sample format of the output
     * @param volume gain applied to the pushed samples (1 = unchanged)
     * @return the handle, to be ended with {@link #endResample} exactly once; 0 when the formats
     *         cannot be set up (not 16-bit, a conversion or an MP3 of more than two channels, a
     *         rate of 0). Equal rates and channel counts pass any channel count through.
     */
    public static native long nativeInitResampler(String mp3Path, String wavPath, int inChannels, int inSampleRate,
                                                  int inSampleFormat, int outChannels, int outSampleRate,
                                                  int outSampleFormat, float volume);

    /**
     * Pushes bytes of interleaved PCM; the gain is applied to the array in place.
     *
     * @param handle the resampler
     * @param data the samples as bytes
     * @param length bytes to push (at most the array's length)
     * @param volume gain (1 = unchanged)
     */
    public static native void nativePushAudioData(long handle, byte[] data, int length, float volume);

    /**
     * Pushes 16-bit samples of interleaved PCM.
     *
     * @param handle the resampler
     * @param data the samples
     * @param count samples to push (at most the array's length)
     * @param volume gain (1 = unchanged)
     */
    public static native void nativePushAudioDataShort(long handle, short[] data, int count, float volume);

    /**
     * Pushes bytes of interleaved PCM from a direct buffer.
     *
     * @param handle the resampler
     * @param data a direct buffer holding the samples
     * @param length bytes to push (at most the buffer's capacity)
     * @param volume gain (1 = unchanged)
     */
    public static native void nativePushAudioDataBF(long handle, ByteBuffer data, int length, float volume);

    /**
     * Converts everything pushed so far, closes the files and frees the handle. Blocks
     * until the worker is done.
     *
     * @param handle the resampler; 0 is ignored
     */
    public static native void endResample(long handle);
}
