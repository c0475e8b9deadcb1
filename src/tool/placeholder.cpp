namespace sfx::tool {}
