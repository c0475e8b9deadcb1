namespace sfx::test {}
