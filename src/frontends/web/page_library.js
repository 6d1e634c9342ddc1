// The program's calls to the page (web_front_end.cpp, tools/zuv_web/main.cpp);
// the page's rooms answer them (page/, each through `page.answers`).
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
  zuv_page_file_progress: function (line) {
    Module.zuvPage.fileProgress(UTF8ToString(line));
  },
  zuv_page_run_asked: function () {
    return Module.zuvPage.runAsked();
  },
  zuv_page_canvas: function () {
    return Module.zuvPage.canvas();
  },
  zuv_page_paused: function () {
    return Module.zuvPage.paused() ? 1 : 0;
  },
  zuv_page_prepare_run: function () {
    Module.zuvPage.prepareRun();
  },
  // A string for the program, which frees it.
  $zuvPageString: function (text) {
    var size = lengthBytesUTF8(text) + 1;
    var copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
  },
  zuv_page_place__deps: ['$zuvPageString'],
  zuv_page_place: function () {
    return zuvPageString(Module.zuvPage.place());
  },
  zuv_page_place_refused: function (why) {
    Module.zuvPage.placeRefused(UTF8ToString(why));
  },
  zuv_page_news: function (kind, section, text, worded, line) {
    Module.zuvPage.news(kind, section, UTF8ToString(text), worded !== 0, line);
  },
  zuv_page_reading_begun: function (head) {
    Module.zuvPage.readingBegun(UTF8ToString(head));
  },
  zuv_page_keep_place: function (place) {
    Module.zuvPage.keepPlace(UTF8ToString(place));
  },
  zuv_page_reading_grew: function (added) {
    Module.zuvPage.readingGrew(UTF8ToString(added));
  },
  zuv_page_section_changed: function (keys, section) {
    Module.zuvPage.sectionChanged(keys, section);
  },
  zuv_page_article_name__deps: ['$zuvPageString'],
  zuv_page_article_name: function () {
    return zuvPageString(Module.zuvPage.articleName());
  },
  zuv_page_sections_moved: function (note) {
    Module.zuvPage.sectionsMoved(UTF8ToString(note));
  },
  zuv_page_article_checked: function (conversion, report, fit, converted) {
    Module.zuvPage.articleChecked(UTF8ToString(conversion), UTF8ToString(report), fit !== 0, converted !== 0);
  },
});
