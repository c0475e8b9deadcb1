# Prints the size of a program image the build has just linked, so that the
# figure is never one written down by hand:
#   cmake -DIMAGE=FILE -DNAME=NAME -P report_image_size.cmake
# prints "NAME image: SIZE bytes".
file(SIZE "${IMAGE}" size)
message("${NAME} image: ${size} bytes")
