// The program's calls to the page (web_front_end.cpp, web_main.cpp); the
// page's script (page.js) answers them.
mergeInto(LibraryManager.library, {
  zuv_page_show_lines: function (rgba, firstLine, lineCount) {
    Module.zuvPage.showLines(rgba, firstLine, lineCount);
  },
  zuv_page_show_text: function (lines) {
    Module.zuvPage.showText(UTF8ToString(lines));
  },
  zuv_page_play_audio: function (samples, count) {
    Module.zuvPage.playAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
  },
  zuv_page_program_ended: function (statusLine) {
    Module.zuvPage.programEnded(UTF8ToString(statusLine));
  },
  zuv_page_prepare_run: function () {
    Module.zuvPage.prepareRun();
  },
});
