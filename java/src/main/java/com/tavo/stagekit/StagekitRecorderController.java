package com.tavo.stagekit;

/**
 * Recording what is played: YUV 4:2:0 frames pulled one by one while playing (at most
 * one per 54 ms of play time, stamped with play time), and afterwards one mixed PCM
 * track (16-bit mono 44 100 Hz, no header) of the film's music, voices and effects.
 * Any thread.
 */
public final class StagekitRecorderController {
    /** Android's media-codec code for planar YUV 4:2:0 (I420): Y, then U, then V. */
    public static final int COLOR_FORMAT_YUV420_PLANAR = 19;
    /** Android's media-codec code for semi-planar YUV 4:2:0 (NV12): Y, then interleaved U, V pairs. */
    public static final int COLOR_FORMAT_YUV420_SEMI_PLANAR = 21;

    static {
        TavoLibrary.load();
    }

    private StagekitRecorderController() {}

    /**
     * Mixes the items into outPath; blocks until the file is written. The .wav twin of
     * each item's file must exist beside it; the voice twins are deleted once mixed.
     * Null arrays count as empty; elements that are not {@link AudioItem}-shaped are skipped.
     *
     * @param musics background music
     * @param voices voice lines
     * @param effects sound effects
     * @param outPath the PCM file to write
     * @param totalMs the film's length in milliseconds
     */
    public static native void nativePrepareRecord(Object[] musics, Object[] voices, Object[] effects, String outPath,
                                                  int totalMs);

    /**
     * As {@link #nativePrepareRecord} without effects.
     *
     * @param musics background music
     * @param voices voice lines
     * @param outPath the PCM file to write
     * @param totalMs the film's length in milliseconds (its low 32 bits are used)
     */
    public static native void nativePrepareRecord1(Object[] musics, Object[] voices, String outPath, long totalMs);

    /**
     * Starts recording; a running recording is replaced.
     *
     * @param width frame width in pixels (even)
     * @param height frame height in pixels (even)
     * @param colorFormat {@link #COLOR_FORMAT_YUV420_PLANAR} or {@link #COLOR_FORMAT_YUV420_SEMI_PLANAR};
     *                    any other value records nothing
     */
    public static native void nativeStartRecord(int width, int height, int colorFormat);

    /** Stops recording and drops the frames not pulled yet. */
    public static native void nativeStopRecord();

    /**
     * Copies the next converted frame (width x height x 3 / 2 bytes; at most length
     * bytes, the array and the frame) into buffer. Waits up to 1 s for one while recording.
     *
     * @param buffer receives the frame
     * @param length bytes the caller wants
     * @return the frame's play-time stamp in milliseconds, or -1 when none came
     */
    public static native long nativeGetVideoRawData(byte[] buffer, int length);
}
