# The brand icon is drawn once, as SVG; every PNG of it (the desktop icons and the page's icons,
# which are also the window's) is rendered from that file at build time.
set(VANTOR_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/com.tarnix.vantor.svg)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# vantor_icon_command(<var> <size> <png>): sets <var> to the COMMAND that renders the icon as a
# <size> px square PNG.
function(vantor_icon_command var size png)
  set(${var} COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${VANTOR_ICON_SVG}
      PARENT_SCOPE)
endfunction()
