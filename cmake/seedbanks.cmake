# Copies each sample bank into DEST unless a bank of that name is already there, so that a
# user's own changes to the banks survive a rebuild.
file(MAKE_DIRECTORY "${DEST}")
foreach(name questionbank1.txt questionbank2.txt)
  if(NOT EXISTS "${DEST}/${name}")
    file(COPY "${SOURCE}/${name}" DESTINATION "${DEST}")
  endif()
endforeach()
