#include "graphics/Renderer.h"

float Renderer::default_height = 5.0f;
