// A vertex program whose container every device refuses.
//! stage vertex
//! unbuilt
