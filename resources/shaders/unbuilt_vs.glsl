// A vertex program of the 3D renderers, not built yet: its container is refused by every device.
//! stage vertex
//! unbuilt
