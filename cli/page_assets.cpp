/*
 * Holds the style sheet and script that a generated page embeds to show a mosaic with its members'
 * faces. The script reads each face's rectangle, name and link from the page's image map, then
 * picks one of two views. The flat view lays a scalable SVG link over each face of a picture shown
 * whole. The tile view hands a tiled picture to OpenSeadragon and draws its marks as viewer
 * overlays. Both views offer a mark(list, at) method, which the shared search calls to outline
 * matches and name the current one; the style sheet's #overlay rules serve the first view and its
 * .mark rules the second.
 */
#include "cli/page_assets.h"

namespace cli {

// Returns a view of a raw string literal, which has static storage, so callers may keep the view
// for as long as the program runs.
std::string_view PageStyle() {
    // The overlay's SVG lets pointer events through while its transparent rects catch them, so
    // only faces respond to the pointer. Non-scaling-stroke keeps outlines the same width on
    // screen although the script stretches the SVG with preserveAspectRatio none. The label is
    // centred under a face by translate(-50%) from the left the script sets in percent, but in the
    // tile viewer it is static, as OpenSeadragon places its overlays itself. While searching,
    // faces not found are whitened at 60% so matches stand out, and the font list includes CJK
    // fonts for members' names.
    return R"css(*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:#f3f3f1;color:#222;font:16px/1.45 system-ui,-apple-system,"Segoe UI","Noto Sans CJK SC","WenQuanYi Micro Hei","Microsoft YaHei",sans-serif}
header{max-width:60rem;margin:0 auto;padding:.75rem 1rem .5rem;text-align:center}
h1{font-size:1.4rem;line-height:1.3;margin:.2rem 0;overflow-wrap:anywhere}
.about{margin:.2rem 0;color:#555;overflow-wrap:anywhere}
.about a{color:#1558b0}
#search{display:flex;flex-wrap:wrap;gap:.4rem .6rem;justify-content:center;align-items:center;margin:.6rem 0 0}
#search[hidden]{display:none}
#find{flex:0 1 18rem;min-width:0;font:inherit;padding:.4rem .7rem;border:1px solid #b9b9b9;border-radius:.5rem;background:#fff}
#found{color:#555}
#found:empty{display:none}
main{padding:0 0 1.5rem}
#picture{position:relative;width:fit-content;max-width:100%;margin:0 auto}
#picture>img{display:block;max-width:100%;height:auto;border:0}
#overlay{position:absolute;left:0;top:0;width:100%;height:100%;pointer-events:none}
#overlay rect{fill:transparent;pointer-events:all;vector-effect:non-scaling-stroke}
#overlay a:hover rect,#overlay a:focus rect{stroke:#1a73e8;stroke-width:2px}
#overlay.searching a:not(.found) rect{fill:rgba(255,255,255,.6)}
#overlay a.found rect{stroke:#e8590c;stroke-width:4px}
#overlay a.current rect{stroke:#c92a2a;stroke-width:5px}
#viewer{position:relative;width:100%;height:78vh;min-height:16rem;background:#fff}
.zoom{display:flex;gap:.4rem;justify-content:center;margin:.5rem 0}
.zoom button{font:inherit;min-width:2.75rem;min-height:2.5rem;border:1px solid #b9b9b9;border-radius:.5rem;background:#fff}
.mark{border:3px solid #e8590c;pointer-events:none}
.mark.current{border-color:#c92a2a;border-width:4px}
#label{position:absolute;z-index:2;max-width:min(90vw,22rem);padding:.25rem .6rem;border-radius:.4rem;background:rgba(20,20,20,.88);color:#fff;font-size:.95rem;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;pointer-events:auto}
#picture #label{transform:translate(-50%,.3rem)}
#viewer #label{position:static;margin-top:.3rem}
#label a{color:#fff}
#label[hidden]{display:none}
.plain{overflow-x:auto;max-width:100%}
.plain img{max-width:none}
.note{margin:1rem;text-align:center;color:#555}
)css";
}

// Returns a literal's view too. In the tile view, the zoom buttons scale by 1.6 or by its inverse,
// and a tap counts only when OpenSeadragon reports it as quick, so drags do not open names. The
// tap is mapped to image pixels, and the first face whose rectangle holds it, found by a linear
// scan, is named. A found face is fitted with padding twice its larger side: a 50×60 face at 10,20
// gives the rectangle -110,-100 sized 290×300, which the viewer then fits under its constraints.
std::string_view PageScript() {
    // Each area's coords are x1,y1,x2,y2 in picture pixels: coords 10,20,60,80 give x 10, y 20, w
    // 50, h 60, and in the flat view the label's left is 100*(10+25)/width, which is 5% for a
    // 700-pixel picture. Names are NFKC-folded and lower-cased once, so search matches any
    // substring regardless of case or character width. The label is made before the view, which
    // places it, and the view before search, which calls view.mark; a missing viewer library
    // empties the figure and returns before search is wired. Submit steps through matches: with 3,
    // current 2 becomes (2+1)%3 = 0, shown as 1 / 3.
    return R"js((function () {
  'use strict';
  var map = document.getElementById('faces');
  var figure = document.getElementById('picture') || document.getElementById('viewer');
  if (!map || !figure) return;
  var width = +figure.getAttribute('data-width'), height = +figure.getAttribute('data-height');
  function fold(text) { return (text.normalize ? text.normalize('NFKC') : text).toLowerCase(); }
  var faces = [];
  var areas = map.getElementsByTagName('area');
  for (var i = 0; i < areas.length; i++) {
    var c = (areas[i].getAttribute('coords') || '').split(',').map(Number);
    var name = areas[i].getAttribute('alt') || '';
    faces.push({x: c[0], y: c[1], w: c[2] - c[0], h: c[3] - c[1], name: name,
                href: areas[i].getAttribute('href'), key: fold(name),
                member: areas[i].getAttribute('data-member') || 'face ' + i});
  }

  // The name of the face under the pointer or finger, a link to its member.
  var label = document.createElement('div');
  label.id = 'label';
  label.hidden = true;
  label.setAttribute('role', 'status');
  function labelText(face) {
    label.textContent = '';
    var text = face.href ? document.createElement('a') : document.createElement('span');
    if (face.href) text.setAttribute('href', face.href);
    text.textContent = face.name;
    label.appendChild(text);
    label.setAttribute('data-face', faces.indexOf(face));
    label.hidden = false;
  }

  var view = figure.id === 'picture' ? flatView() : tileView();
  if (!view) return;

  // Finding members by any part of their names.
  var form = document.getElementById('search'), input = document.getElementById('find');
  var found = document.getElementById('found');
  var matches = [], current = -1;
  function search() {
    var query = fold(input.value.trim());
    matches = [];
    if (query) {
      for (var i = 0; i < faces.length; i++) if (faces[i].key.indexOf(query) >= 0) matches.push(i);
    }
    current = matches.length ? 0 : -1;
    view.mark(matches, current);
    // A face drawn in several cells is one member, found once.
    var members = {};
    matches.forEach(function (i) { members[faces[i].member] = true; });
    var count = Object.keys(members).length;
    found.textContent = !query ? '' : count ? '找到 ' + count + ' 位' : '没有找到';
  }
  input.addEventListener('input', search);
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    if (!matches.length) return search();
    current = (current + 1) % matches.length;
    view.mark(matches, current);
    found.textContent = (current + 1) + ' / ' + matches.length;
  });
  form.hidden = false;

  // The picture as the page shows it, scaled to the screen, with a link laid over each face.
  function flatView() {
    var img = figure.querySelector('img');
    if (!img) return null;
    var ns = 'http://www.w3.org/2000/svg';
    var svg = document.createElementNS(ns, 'svg');
    svg.id = 'overlay';
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    svg.setAttribute('preserveAspectRatio', 'none');
    var links = document.createDocumentFragment();
    faces.forEach(function (face, i) {
      var link = document.createElementNS(ns, 'a');
      if (face.href) link.setAttribute('href', face.href);
      link.setAttribute('aria-label', face.name);
      link.setAttribute('data-face', i);
      var rect = document.createElementNS(ns, 'rect');
      rect.setAttribute('x', face.x);
      rect.setAttribute('y', face.y);
      rect.setAttribute('width', face.w);
      rect.setAttribute('height', face.h);
      link.appendChild(rect);
      links.appendChild(link);
      face.element = link;
    });
    svg.appendChild(links);
    // The links follow the picture's size; the image map's fixed pixels would not.
    img.removeAttribute('usemap');
    figure.appendChild(svg);
    figure.appendChild(label);
    function show(event) {
      var link = event.target.closest && event.target.closest('a');
      if (!link) return;
      var face = faces[+link.getAttribute('data-face')];
      labelText(face);
      label.style.left = (100 * (face.x + face.w / 2) / width) + '%';
      label.style.top = (100 * (face.y + face.h) / height) + '%';
    }
    svg.addEventListener('pointerover', show);
    svg.addEventListener('pointerdown', show);
    svg.addEventListener('focusin', show);
    // A finger leaves as it lifts: its name stays until the next tap.
    figure.addEventListener('pointerleave', function (event) {
      if (event.pointerType === 'mouse') label.hidden = true;
    });
    return {
      mark: function (list, at) {
        svg.classList.toggle('searching', list.length > 0 || input.value.trim() !== '');
        var old = svg.querySelectorAll('a.found');
        for (var k = 0; k < old.length; k++) old[k].classList.remove('found', 'current');
        list.forEach(function (i, k) {
          faces[i].element.classList.add('found');
          if (k === at) faces[i].element.classList.add('current');
        });
        if (at >= 0) {
          var face = faces[list[at]];
          face.element.scrollIntoView({block: 'center', inline: 'center', behavior: 'smooth'});
          show({target: face.element});
        } else {
          label.hidden = true;
        }
      }
    };
  }

  // A picture too large for a phone, as zoomable tiles.
  function tileView() {
    if (!window.OpenSeadragon) {
      figure.textContent = '';
      return null;
    }
    var viewer = OpenSeadragon({
      element: figure,
      tileSources: {Image: {xmlns: 'http://schemas.microsoft.com/deepzoom/2008',
        Url: figure.getAttribute('data-tiles'), Format: figure.getAttribute('data-format'),
        Overlap: figure.getAttribute('data-overlap'), TileSize: figure.getAttribute('data-tile-size'),
        Size: {Width: String(width), Height: String(height)}}},
      drawer: 'canvas',
      showNavigationControl: false,
      visibilityRatio: 1,
      constrainDuringPan: true,
      maxZoomPixelRatio: 2,
      gestureSettingsMouse: {clickToZoom: false},
      gestureSettingsTouch: {clickToZoom: false}
    });
    window.mosaroViewer = viewer;
    var zoom = document.getElementById('zoom');
    zoom.hidden = false;
    zoom.addEventListener('click', function (event) {
      var button = event.target.closest('button');
      if (!button) return;
      var how = button.getAttribute('data-zoom');
      if (how === 'home') viewer.viewport.goHome();
      else viewer.viewport.zoomBy(how === 'in' ? 1.6 : 1 / 1.6);
      viewer.viewport.applyConstraints();
    });
    function bounds(face, pad) {
      return viewer.viewport.imageToViewportRectangle(face.x - pad, face.y - pad,
                                                      face.w + 2 * pad, face.h + 2 * pad);
    }
    function showName(face) {
      labelText(face);
      var place = viewer.viewport.imageToViewportCoordinates(face.x + face.w / 2, face.y + face.h);
      if (viewer.getOverlayById(label)) viewer.updateOverlay(label, place, OpenSeadragon.Placement.TOP);
      else viewer.addOverlay({element: label, location: place, placement: OpenSeadragon.Placement.TOP});
    }
    function faceAt(x, y) {
      for (var i = 0; i < faces.length; i++) {
        var f = faces[i];
        if (x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h) return f;
      }
      return null;
    }
    // The viewer shows what it overlays whatever its hidden attribute says.
    function hideName() {
      label.hidden = true;
      viewer.removeOverlay(label);
    }
    viewer.addHandler('canvas-click', function (event) {
      if (!event.quick) return;
      var point = viewer.viewport.viewerElementToImageCoordinates(event.position);
      var face = faceAt(point.x, point.y);
      if (face) showName(face);
      else hideName();
    });
    var marks = [];
    // A search marks at most this many faces: a name part as short as one letter can match
    // thousands.
    var markLimit = 300;
    return {
      mark: function (list, at) {
        marks.forEach(function (mark) { viewer.removeOverlay(mark); });
        marks = [];
        list.slice(0, markLimit).forEach(function (i, k) {
          var mark = document.createElement('div');
          mark.className = k === at ? 'mark current' : 'mark';
          mark.setAttribute('data-face', i);
          viewer.addOverlay({element: mark, location: bounds(faces[i], 0)});
          marks.push(mark);
        });
        if (at >= 0) {
          var face = faces[list[at]];
          viewer.viewport.fitBoundsWithConstraints(bounds(face, Math.max(face.w, face.h) * 2));
          showName(face);
        } else {
          hideName();
        }
      }
    };
  }
})();
)js";
}

}  // namespace cli
