package com.tavo.stagekit;

/** Loads libtavo.so once, before the first native call of any host class. */
final class TavoLibrary {
    private TavoLibrary() {}

    static {
        System.loadLibrary("tavo");
    }

    /** Touching this class runs the load above exactly once per class loader. */
    static void load() {}
}
