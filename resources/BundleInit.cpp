// Keeps the bundle library non-empty; the resources themselves are registered by Qt's
// generated initialiser, which links into every program that uses this library.
namespace shuanglan { int bundleMarker = 0; }
