// The table of every input, built from the rows: sorted by a click on a
// header (again for the other way; empty cells last), filtered by text and
// by stream problem, shown a page at a time. The page names the rows' cells
// in COLUMNS, and the stream problems' words with their meanings in
// PROBLEMS; a cell is found by its column's name, never by its place.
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
  function resultWord(v) {
    return v ? okWord : 'failed';
  }
  function yesNo(v) {
    return v ? 'yes' : 'no';
  }
  function tags(v) {
    return ['none', 'v1', 'v2', 'v1, v2'][v];
  }
  // The table's columns: h its heading, s the note under it, k the rows'
  // column it shows, n a number (right-aligned unless left), f its text,
  // cls its cells' class.
  var C = [
    {h: 'Input', k: 'input'},
    {h: 'Result', k: 'result', n: 1, left: 1, f: resultWord},
    {h: 'Duration', s: 'stream', k: 'streamDuration', n: 1, f: duration},
    {h: 'Duration', s: 'sampled', k: 'sampledDuration', n: 1, f: duration},
    {h: 'Bit rate', s: 'stream, kbps', k: 'streamBitrate', n: 1},
    {h: 'Bit rate', s: 'sampled, kbps', k: 'sampledBitrate', n: 1},
    {h: 'Mode', s: 'stream', k: 'mode'},
    {h: 'VBR', s: 'sampled', k: 'sampledVbr', n: 1, f: yesNo},
    {h: 'Sample rate', s: 'Hz', k: 'sampleRate', n: 1},
    {h: 'Channels', k: 'channels', n: 1},
    {h: 'ID3', k: 'id3', n: 1, left: 1, f: tags},
    {h: 'Title', k: 'title'},
    {h: 'Artist', k: 'artist'},
    {h: 'Album', k: 'album'},
    {h: 'Year', k: 'year'},
    {h: 'Genre', k: 'genre'},
    {h: 'Encoder', s: 'stream', k: 'encoder'},
    {h: 'Problems', s: 'stream', k: 'streamProblems', cls: 'problems'},
    {h: 'Scan', s: 'stream', k: 'scan'},
    {h: 'Reason', k: 'reason'}
  ];
  // What the filter searches: the texts a person sees.
  var SEARCHED =
      ['mode', 'title', 'artist', 'album', 'year', 'genre', 'encoder', 'streamProblems', 'reason'];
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
  tools.appendChild(status);
  var wrap = document.createElement('div');
  wrap.className = 'wrap';
  var table = document.createElement('table');
  table.id = 'table';
  var head = table.createTHead().insertRow();
  var body = table.createTBody();
  var more = document.createElement('button');
  more.type = 'button';
  more.className = 'more';
  C.forEach(function(c, k) {
    var th = document.createElement('th');
    th.scope = 'col';
    var b = document.createElement('button');
    b.type = 'button';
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
  function cells(r) {
    var tr = document.createElement('tr');
    if (!cell(r, 'result')) tr.className = 'fail';
    for (var k = 0; k < C.length; k++) {
      var c = C[k], v = cell(r, c.k), td = document.createElement('td');
      if (!empty(v)) td.textContent = c.f ? c.f(v) : String(v);
      if (c.n && !c.left) td.className = 'num';
      if (c.cls) td.className = c.cls;
      if (k === 0) {
        td.className = 'name';
        if (cell(r, 'tip')) td.title = cell(r, 'tip');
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
  update();
}
buildTable();
