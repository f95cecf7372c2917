// The table of every input, built from the rows: sorted by a click on a
// header (again for the other way; empty cells last), filtered by text and
// by stream problem, shown a page at a time, its columns chosen under
// Columns. Each cell is one line, a long text cut short, whole in its
// tooltip. The page names the rows' cells in COLUMNS, and the stream
// problems' words with their meanings in PROBLEMS; a cell is found by its
// column's name, never by its place.
function buildTable() {
  'use strict';
  var at = {};
  COLUMNS.forEach(function(name, k) {
    at[name] = k;
  });
  function cell(r, name) {
    if (!(name in at)) throw new Error('the rows have no column ' + name);
    return r[at[name]];
  }
  var data = JSON.parse(document.getElementById('rows').textContent);
  var section = document.getElementById('inputs');
  var okWord = section.getAttribute('data-ok');
  var collator = new Intl.Collator(undefined, {numeric: true, sensitivity: 'base'});
  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }
  function duration(v) {
    var m = Math.floor(v / 60), s = (v - m * 60).toFixed(2), h = Math.floor(m / 60);
    if (s.length < 5) s = '0' + s;
    return (h ? h + ':' + two(m - h * 60) : m) + ':' + s;
  }
  function yesNo(v) {
    return v ? 'yes' : 'no';
  }
  // A failure's result is its reason.
  function result(v, r) {
    return v ? okWord : 'failed: ' + cell(r, 'reason');
  }
  // The table's columns: h its heading, s the note under it, k the rows'
  // column it shows, n a number (right-aligned unless left), f its text
  // from the cell and the row, cls its cells' class, w its width (em), on
  // shown until a person chooses otherwise. Those shown at first fit a
  // window 1280 pixels wide.
  var C = [
    {h: 'Input', k: 'input', w: 17, on: 1},
    {h: 'Title', k: 'title', w: 10, on: 1},
    {h: 'Artist', k: 'artist', w: 8.5, on: 1},
    {h: 'Album', k: 'album', w: 8.5, on: 1},
    {h: 'Album artist', k: 'albumArtist', w: 9},
    {h: 'Year', k: 'year', w: 4},
    {h: 'Track', k: 'track', w: 4.5},
    {h: 'Disc', k: 'disc', w: 4},
    {h: 'Genre', k: 'genre', w: 7, on: 1},
    {h: 'Comment', k: 'comment', w: 12},
    {h: 'Cover art', k: 'coverArt', n: 1, left: 1, f: yesNo, w: 6},
    {h: 'Tags', s: 'versions', k: 'tagVersions', w: 9},
    {h: 'Duration', s: 'stream', k: 'streamDuration', n: 1, f: duration, w: 6.5, on: 1},
    {h: 'Duration', s: 'sampled', k: 'sampledDuration', n: 1, f: duration, w: 6.5},
    {h: 'Bit rate', s: 'stream, kbps', k: 'streamBitrate', n: 1, w: 7, on: 1},
    {h: 'Bit rate', s: 'sampled, kbps', k: 'sampledBitrate', n: 1, w: 7.5},
    {h: 'Mode', s: 'stream', k: 'mode', w: 6, on: 1},
    {h: 'VBR', s: 'sampled', k: 'sampledVbr', n: 1, f: yesNo, w: 4.5},
    {h: 'Sample rate', s: 'Hz', k: 'sampleRate', n: 1, w: 6},
    {h: 'Channels', k: 'channels', n: 1, w: 5},
    {h: 'Encoder', s: 'stream', k: 'encoder', w: 6.5},
    {h: 'Problems', s: 'stream', k: 'streamProblems', cls: 'problems', w: 8.5, on: 1},
    {h: 'Scan', s: 'stream', k: 'scan', w: 4.5},
    {h: 'Result', k: 'result', n: 1, left: 1, f: result, w: 12.5, on: 1}
  ];
  // What the filter searches: the texts a person sees.
  var SEARCHED = [
    'mode', 'title', 'artist', 'album', 'albumArtist', 'year', 'genre', 'tagVersions', 'encoder',
    'streamProblems', 'reason'
  ];
  var PAGE = 500, shown = PAGE, order = [], sortAt = -1, sortDir = 1, hay = [];
  function empty(v) {
    return v === null || v === '';
  }
  function haystack(i) {
    if (hay[i] === undefined) {
      var r = data[i];
      var texts = [cell(r, 'input'), cell(r, 'result') ? okWord : 'failed'];
      SEARCHED.forEach(function(name) {
        texts.push(cell(r, name));
      });
      hay[i] = texts.join('\n').toLowerCase();
    }
    return hay[i];
  }
  // Whether a row's stream has the problem `want`: any at all for '*'.
  function hasProblem(r, want) {
    var words = cell(r, 'streamProblems');
    if (empty(words)) return false;
    return want === '*' || words.split(' ').indexOf(want) >= 0;
  }
  function compare(c, a, b) {
    var x = cell(data[a], c.k), y = cell(data[b], c.k), xe = empty(x), ye = empty(y);
    if (xe || ye) return xe === ye ? a - b : (xe ? 1 : -1);
    var d = c.n ? x - y : collator.compare(x, y);
    return d ? d * sortDir : a - b;
  }
  var tools = document.createElement('div');
  tools.className = 'tools';
  var filter = document.createElement('input');
  filter.type = 'search';
  filter.id = 'filter';
  filter.placeholder = 'Filter by text';
  filter.setAttribute('aria-label', 'Filter the inputs by text');
  // The stream problem filter: all inputs, those with any problem, or those
  // with one, each with the number of inputs it finds.
  var problem = document.createElement('select');
  problem.id = 'problem';
  problem.setAttribute('aria-label', 'Filter the inputs by stream problem');
  function option(value, text, count, title) {
    var o = document.createElement('option');
    o.value = value;
    o.textContent = text + (value ? ' (' + count + ')' : '');
    if (title) o.title = title;
    problem.appendChild(o);
  }
  function withProblem(want) {
    var n = 0;
    for (var i = 0; i < data.length; i++)
      if (hasProblem(data[i], want)) n++;
    return n;
  }
  option('', 'all inputs');
  option('*', 'any problem', withProblem('*'));
  PROBLEMS.forEach(function(p) {
    option(p[0], p[0], withProblem(p[0]), p[1]);
  });
  var problemLabel = document.createElement('label');
  problemLabel.textContent = 'Stream problem ';
  problemLabel.appendChild(problem);
  var status = document.createElement('span');
  status.id = 'status';
  status.className = 'muted';
  status.setAttribute('aria-live', 'polite');
  tools.appendChild(filter);
  tools.appendChild(problemLabel);
  // Columns: a box for each, ticked while it is shown.
  var columns = document.createElement('details');
  columns.id = 'columns';
  var summary = document.createElement('summary');
  summary.textContent = 'Columns';
  var choices = document.createElement('div');
  choices.className = 'choices';
  C.forEach(function(c) {
    var label = document.createElement('label');
    var box = document.createElement('input');
    box.type = 'checkbox';
    box.value = c.k;
    box.checked = !!c.on;
    box.addEventListener('change', function() {
      c.on = box.checked;
      heads();
      render();
    });
    label.appendChild(box);
    label.appendChild(document.createTextNode(' ' + c.h + (c.s ? ' (' + c.s + ')' : '')));
    choices.appendChild(label);
  });
  columns.appendChild(summary);
  columns.appendChild(choices);
  tools.appendChild(columns);
  tools.appendChild(status);
  var wrap = document.createElement('div');
  wrap.className = 'wrap';
  var table = document.createElement('table');
  table.id = 'table';
  var widths = document.createElement('colgroup');
  table.appendChild(widths);
  var head = table.createTHead().insertRow();
  var body = table.createTBody();
  var more = document.createElement('button');
  more.type = 'button';
  more.className = 'more';
  // The headers and widths of the columns shown; the table as wide as they
  // are, or as its box.
  function heads() {
    head.textContent = '';
    widths.textContent = '';
    var width = 0;
    C.forEach(function(c, k) {
      if (!c.on) return;
      width += c.w;
      var col = document.createElement('col');
      col.style.width = c.w + 'em';
      widths.appendChild(col);
      var th = document.createElement('th');
      th.scope = 'col';
      if (sortAt === k) th.setAttribute('aria-sort', sortDir > 0 ? 'ascending' : 'descending');
      var b = document.createElement('button');
      b.type = 'button';
      b.title = c.h + (c.s ? ' (' + c.s + ')' : '');
      var label = document.createElement('span');
      label.className = 'h';
      label.textContent = c.h;
      b.appendChild(label);
      if (c.s) {
        var small = document.createElement('small');
        small.textContent = c.s;
        b.appendChild(small);
      }
      b.addEventListener('click', function() {
        sortDir = sortAt === k ? -sortDir : 1;
        sortAt = k;
        for (var j = 0; j < head.cells.length; j++) head.cells[j].removeAttribute('aria-sort');
        th.setAttribute('aria-sort', sortDir > 0 ? 'ascending' : 'descending');
        update();
      });
      th.appendChild(b);
      head.appendChild(th);
    });
    table.style.width = 'max(100%, ' + width + 'em)';
  }
  function cells(r) {
    var tr = document.createElement('tr');
    if (!cell(r, 'result')) tr.className = 'fail';
    for (var k = 0; k < C.length; k++) {
      var c = C[k];
      if (!c.on) continue;
      var v = cell(r, c.k), td = document.createElement('td');
      if (!empty(v)) td.textContent = c.f ? c.f(v, r) : String(v);
      if (c.n && !c.left) td.className = 'num';
      if (c.cls) td.className = c.cls;
      // The whole text in the tooltip; the input's bytes too, when some
      // showed replaced; a failure's reason.
      if (c.k === 'input') {
        td.className = 'name';
        td.title = cell(r, 'tip') || v;
      } else if (c.k === 'result' && !v) {
        td.title = cell(r, 'reason');
      } else if (!c.n && !empty(v)) {
        td.title = td.textContent;
      }
      tr.appendChild(td);
    }
    return tr;
  }
  function render() {
    var n = Math.min(shown, order.length), rows = document.createDocumentFragment();
    for (var j = 0; j < n; j++) rows.appendChild(cells(data[order[j]]));
    body.textContent = '';
    body.appendChild(rows);
    var of = order.length === data.length ? data.length + ' inputs' :
                                            order.length + ' of ' + data.length + ' inputs match';
    status.textContent = n < order.length ? 'showing ' + n + ', ' + of : of;
    more.hidden = n >= order.length;
    more.textContent = 'Show ' + Math.min(PAGE, order.length - n) + ' more';
  }
  function update() {
    var q = filter.value.trim().toLowerCase(), p = problem.value;
    order = [];
    for (var i = 0; i < data.length; i++)
      if ((!q || haystack(i).indexOf(q) >= 0) && (!p || hasProblem(data[i], p))) order.push(i);
    if (sortAt >= 0) {
      var c = C[sortAt];
      order.sort(function(a, b) {
        return compare(c, a, b);
      });
    }
    shown = PAGE;
    render();
  }
  filter.addEventListener('input', update);
  problem.addEventListener('change', update);
  more.addEventListener('click', function() {
    shown += PAGE;
    render();
  });
  wrap.appendChild(table);
  section.appendChild(tools);
  section.appendChild(wrap);
  section.appendChild(more);
  heads();
  update();
}
buildTable();
