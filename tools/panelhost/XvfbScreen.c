/* Readies a virtual X screen (Xvfb) for weighing an editor at rest.

   --hz N: gives the screen a display mode with a refresh rate. Xvfb's one
   mode has no timings, so a program asking the screen for its refresh rate
   reads none, and a framework that paces its repaints by the display then
   falls back to a rate of its own (100 Hz for ours), where a real display
   would give it 60 Hz. This makes a mode of the screen's size whose timings
   give the rate asked for and sets it on the screen's output.

   --pointer X Y: moves the pointer there (Xvfb starts it in the middle of
   the screen, over whatever window opens there).

   Then it holds the X connection open until it is killed: the server drops
   a mode made by a client when that client goes.

     cc -o xvfb-screen XvfbScreen.c -lX11 -lXrandr
     DISPLAY=:n xvfb-screen [--hz N] [--pointer X Y] &   (prints "ready" once set)
*/
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    double hz = 0.0;
    int pointerX = -1, pointerY = -1;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp (argv[i], "--hz") == 0 && i + 1 < argc)
            hz = atof (argv[++i]);
        else if (strcmp (argv[i], "--pointer") == 0 && i + 2 < argc)
        {
            pointerX = atoi (argv[++i]);
            pointerY = atoi (argv[++i]);
        }
        else
        {
            fprintf (stderr, "xvfb-screen: [--hz N] [--pointer X Y], not %s\n", argv[i]);
            return 2;
        }
    }
    if (hz != 0.0 && ! (hz >= 1.0 && hz <= 1000.0))
    {
        fprintf (stderr, "xvfb-screen: a rate from 1 to 1000 Hz, not %g\n", hz);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "xvfb-screen: no X display\n");
        return 2;
    }

    const Window root = DefaultRootWindow (display);
    if (pointerX >= 0 && pointerY >= 0)
    {
        XWarpPointer (display, None, root, 0, 0, 0, 0, pointerX, pointerY);
        XSync (display, False);
    }
    if (hz > 0.0)
    {
        XRRScreenResources* resources = XRRGetScreenResources (display, root);
        if (resources == NULL || resources->noutput < 1)
        {
            fprintf (stderr, "xvfb-screen: the screen has no output to set\n");
            return 1;
        }
        const RROutput output = resources->outputs[0];
        XRROutputInfo* outputInfo = XRRGetOutputInfo (display, resources, output);
        if (outputInfo == NULL || outputInfo->crtc == None)
        {
            fprintf (stderr, "xvfb-screen: the screen's output drives no CRTC\n");
            return 1;
        }

        const int width = DisplayWidth (display, DefaultScreen (display));
        const int height = DisplayHeight (display, DefaultScreen (display));
        /* A mode's name is unique on the server, and a mode outlives its maker
           (unused): name each after the process that makes it. */
        char name[64];
        snprintf (name, sizeof name, "xvfb-screen-%.0fhz-%ld", hz, (long) getpid());
        XRRModeInfo mode;
        memset (&mode, 0, sizeof mode);
        mode.name = name;
        mode.nameLength = (unsigned int) strlen (name);
        mode.width = (unsigned int) width;
        mode.height = (unsigned int) height;
        mode.hSyncStart = (unsigned int) width + 48;
        mode.hSyncEnd = (unsigned int) width + 80;
        mode.hTotal = (unsigned int) width + 160;
        mode.vSyncStart = (unsigned int) height + 3;
        mode.vSyncEnd = (unsigned int) height + 9;
        mode.vTotal = (unsigned int) height + 40;
        mode.dotClock = (unsigned long) ((double) mode.hTotal * (double) mode.vTotal * hz + 0.5);

        const RRMode id = XRRCreateMode (display, root, &mode);
        XRRAddOutputMode (display, output, id);
        RROutput outputs[1] = { output };
        const Status status = XRRSetCrtcConfig (display, resources, outputInfo->crtc, CurrentTime, 0, 0, id,
                                                RR_Rotate_0, outputs, 1);
        XSync (display, False);
        if (status != RRSetConfigSuccess)
        {
            fprintf (stderr, "xvfb-screen: the server refused the mode (status %d)\n", (int) status);
            return 1;
        }
    }

    printf ("ready\n");
    fflush (stdout);
    for (;;)
        pause();
}
