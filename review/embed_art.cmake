# Wraps the text art files in a C++ source, so the build needs nothing but
# CMake to turn them into the viewer's pictures.
#   cmake -DFACES=faces.txt -DFONT=panel_font.txt -DOUT=art_text.cpp -P embed_art.cmake
file(READ "${FACES}" faces)
file(READ "${FONT}" font)
file(WRITE "${OUT}.tmp"
  "// Made by embed_art.cmake from review/art/*.txt; edit those files instead.\n"
  "namespace review {\n"
  "extern const char kFacesArt[] = R\"ART(${faces})ART\";\n"
  "extern const char kPanelFontArt[] = R\"ART(${font})ART\";\n"
  "}  // namespace review\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
