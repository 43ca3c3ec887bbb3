# Writes the zoom viewer's script and licence as two C arrays into OUTPUT (cmake -P), touching it
# only when they changed.
function(bytes_as_array file name out)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
  set(${out} "alignas(8) constexpr unsigned char ${name}[] = {\n${hex}\n};\n" PARENT_SCOPE)
endfunction()
bytes_as_array("${SCRIPT}" kViewerScriptBytes script)
bytes_as_array("${LICENCE}" kViewerLicenceBytes licence)
file(WRITE "${OUTPUT}.new" "// Made from the npm package at build time; not to be edited.\n${script}${licence}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
