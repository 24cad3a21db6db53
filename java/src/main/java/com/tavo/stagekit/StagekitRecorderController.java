package com.tavo.stagekit;

/**
 * Recording what is played: YUV 4:2:0 frames pulled one by one while playing, and
 * afterwards one mixed PCM track (16-bit mono 44 100 Hz, no header) of the film's
 * music, voices and effects.
 */
public final class StagekitRecorderController {
    /** Android's media-codec colour formats the recorder writes. */
    public static final int COLOR_FORMAT_YUV420_PLANAR = 19;
    public static final int COLOR_FORMAT_YUV420_SEMI_PLANAR = 21;

    static {
        TavoLibrary.load();
    }

    private StagekitRecorderController() {}

    /**
     * Mixes the items (the .wav twin of each item's file must exist beside it; the voice
     * twins are deleted once mixed) into outPath; returns when the file is written.
     * Null arrays count as empty; elements that are not {@link AudioItem}-shaped are skipped.
     */
    public static native void nativePrepareRecord(Object[] musics, Object[] voices, Object[] effects, String outPath,
                                                  int totalMs);
    public static native void nativePrepareRecord1(Object[] musics, Object[] voices, String outPath, long totalMs);
    /**
     * colorFormat 19 (I420: Y, U, V planes) or 21 (NV12: Y plane, then U, V pairs); any
     * other value records nothing.
     */
    public static native void nativeStartRecord(int width, int height, int colorFormat);
    public static native void nativeStopRecord();
    /**
     * Copies the next converted frame (at most length bytes, at most the array and the
     * frame) into buffer; returns its play-time stamp in ms, or -1 when none came
     * (waits up to 1 s while recording).
     */
    public static native long nativeGetVideoRawData(byte[] buffer, int length);
}
