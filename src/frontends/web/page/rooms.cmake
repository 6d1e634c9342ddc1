# The page's script, room by room (join_rooms.js joins them in this order):
# the door first, then each room, each with its own concern. A room's file
# is the body of a function handed the door, `page`; a *.worklet.js file is
# the source of an AudioWorklet module. A new room is a file here and a line
# in this list.
set(ZUV_PAGE_ROOMS
  life_cycle.js   # the door: the life-cycle table, hooks, the answers to the program
  pause.js        # pause: the Pause key, the button, a hidden tab; before the keys
  screen.js       # the canvas in its box, layout, full screen
  text_layer.js   # the screen's text, selectable, over the canvas
  narration.js    # what the live region says
  keys.js         # the keyboard, the browser's keys
  touch.js        # gestures, the on-screen keys, the device's keyboard
  sound.js        # mute and volume, kept in the browser's storage
  audio.js        # the samples to the worklet
  audio.worklet.js
  issue.js        # the issue the page carries, from its data block
  article.js      # the reader's own article, its drop, its watch and its check
  places.js       # the reading in the page's address
  place_controls.js  # "Copy link" and its link, "Back"
  timeline.js     # the reading's keys under the screen, its section changes marked
  carry_on.js     # the reading kept in the browser, "Carry on"
  find.js         # finding a word in the whole issue, its hits
  bookmarks.js    # bookmarks: added, listed, chosen, kept, as links
  progress.js     # a long article's reading, on the line under the canvas
  save_text.js    # "Save the issue as text"
  text_view.js    # the section as text at the reader's size, following the reading
  run.js          # the start screen, the line under the canvas, the end
  tune.js         # the issue's tune to take away: the module, its VGM, its WAV
  calm.js         # the calm picture, the program's own calm view
  screenshot.js   # the picture on the canvas as a PNG
)
list(TRANSFORM ZUV_PAGE_ROOMS PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
