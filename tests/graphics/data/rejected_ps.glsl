// A pixel program whose container every device refuses.
//! stage pixel
//! unbuilt
