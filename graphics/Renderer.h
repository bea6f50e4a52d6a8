#ifndef SHOALMARK_GRAPHICS_RENDERER_H
#define SHOALMARK_GRAPHICS_RENDERER_H

// The scene renderer (singleton). For now only its class-wide default height,
// which fish clouds read when they are created.
class Renderer
{
public:
  static float GetDefaultHeight() { return default_height; }
  void SetDefaultHeight(int h) { default_height = static_cast<float>(h); }

private:
  static float default_height;
};

#endif
